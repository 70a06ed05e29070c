// @vitest-environment node
import { describe, expect, it } from "vitest";
import { at, line_events, run_member, task_record, task_run } from "../test-support/event_fixtures";
import { deep_freeze, type JsonValue, type TaskRecord } from "../state";
import { collect_run_artifacts, collect_task_artifacts, task_artifact_steps } from "./collect";
import { artifact_for_link } from "./link";
import { paths_from_tool_data, resolve_relative_path } from "./paths";
import { claude_write, reply, task_of } from "../test-support/artifact_fixtures";

const listed = (task: TaskRecord) =>
  collect_task_artifacts(task).map(({ name, source, kind, path, url }) => ({ name, source, kind, path, url }));

describe("collect_task_artifacts: replies", () => {
  it.each([
    ["names a filename= block after its file and a later unnamed one by its number",
      "Here:\n```html filename=\"site/index.html\"\n<p>a</p>\n```\n~~~~ HTML\n<p>b</p>\n~~~~\n```md title='notes.md'\n# n\n```",
      [["index.html", "html", "<p>a</p>"], ["Response document-2.html", "html", "<p>b</p>"], ["notes.md", "markdown", "# n"]]],
    ["takes neither a code block nor a name that is no file name",
      "```ts\nconst a = 1;\n```\n```markdown my notes\n# x\n```\n```htmlx\n<p/>\n```",
      [["Response document-1.md", "markdown", "# x"]]],
    ["closes a block only on the same fence character, at least as long",
      "````html\n```\n~~~~\n````  \n",
      [["Response document-1.html", "html", "```\n~~~~"]]],
  ])("%s", (_, text, documents) => {
    const artifacts = collect_task_artifacts(task_of([reply("a", text)]));
    expect(artifacts.map((artifact) => [artifact.name, artifact.kind, artifact.content])).toEqual(documents);
    expect(artifacts.every((artifact) => artifact.source === "inline" && artifact.sourceId.startsWith("a:block:"))).toBe(true);
  });

  it("yields nothing from a block never closed, nor the links inside it", () => {
    const text = "See [a](notes/a.md).\n```html\n<a href=\"b.html\">b</a>\n[c](notes/c.md)\n";
    expect(listed(task_of([reply("a", text)]))).toEqual([
      { name: "a.md", source: "reply", kind: "markdown", path: "/w/r1/notes/a.md", url: undefined },
    ]);
  });

  it("takes a whole HTML reply as one document without its links, only once it has finished streaming", () => {
    const text = "  <!DOCTYPE html>\n<HTML lang=\"en\"><body><a href=\"https://example.com/x\">x</a> out/a.css</body></Html>\n";
    const document = { name: "Response document.html", source: "inline", kind: "html", path: undefined, url: undefined };
    expect(listed(task_of([reply("a", text)]))).toEqual([document]);
    expect(collect_task_artifacts(task_of([reply("a", text)]))[0].content).toBe(text);
    expect(listed(task_of([reply("a", text, { streaming: true })])).map((artifact) => artifact.name))
      .not.toContain("Response document.html");
  });

  it("lists web links and paths of replies once each, resolved against the run or else the task directory", () => {
    const messages = [
      reply("a", "Open https://Example.com/docs and [the log](../logs/run.log), then see ./out/report.pdf for the rest."),
      reply("b", "Again [the log](/w/logs/run.log).", { runId: undefined, createdAt: at(2) }),
      { ...reply("c", "[ignored](x.md)"), role: "user" as const },
      reply("d", "[ignored](y.md)", { kind: "reasoning" }),
    ];
    expect(listed(task_of(messages, [], "claude", { legacyArtifactDirectory: "/w" }))).toEqual([
      { name: "run.log", source: "reply", kind: "text", path: "/w/logs/run.log", url: undefined },
      { name: "example.com", source: "reply", kind: "web", path: undefined, url: "https://example.com/docs" },
      { name: "run.log", source: "reply", kind: "text", path: "/w/logs/run.log", url: undefined },
      { name: "report.pdf", source: "reply", kind: "file", path: "/w/r1/out/report.pdf", url: undefined },
    ]);
  });

  it("lists nothing for a demo task", () => {
    expect(collect_task_artifacts(task_of([reply("a", "[a](a.md)")], [], "claude", { demo: true }))).toEqual([]);
  });
});

describe("collect_task_artifacts: tools and precedence", () => {
  it("lists a file referred to and changed in one run once, as changed by the tool, and in two runs twice", () => {
    const events = [...claude_write("r1", "u1", "src/app.ts", 5), ...claude_write("r2", "u2", "/w/r1/src/app.ts", 9)];
    const task = task_of([reply("a", "I wrote [app](src/app.ts).")], events);
    expect(collect_task_artifacts(task).map(({ name, source, runId, path, createdAt }) => ({ name, source, runId, path, createdAt })))
      .toEqual([
        { name: "app.ts", source: "tool", runId: "r2", path: "/w/r1/src/app.ts", createdAt: at(9) },
        { name: "app.ts", source: "tool", runId: "r1", path: "/w/r1/src/app.ts", createdAt: at(5) },
      ]);
  });

  it("takes the files a Kimi call's updates name in their locations", () => {
    const tool = (update: object) => ({ type: "kimi.acp.update", update: { toolCallId: "k1", ...update } });
    const events = line_events([
      tool({ sessionUpdate: "tool_call", kind: "edit", title: "Edit", status: "pending", locations: [{ path: "/w/a.py", line: 3 }] }),
      tool({ sessionUpdate: "tool_call_update", status: "completed", locations: [{ path: "b.md" }] }),
    ], { runId: "r1" });
    expect(listed(task_of([], events, "kimi")).map((artifact) => artifact.path).sort()).toEqual(["/w/a.py", "/w/r1/b.md"]);
  });

  it("puts a saved document in place of the inline one, and keeps it after the reply is gone", () => {
    const inline = collect_task_artifacts(task_of([reply("a", "```html\n<p/>\n```")]))[0];
    const saved = { ...inline, content: undefined, source: "saved", path: "/home/me/page.html", directory: "/home/me", name: "page.html" };
    const stored = JSON.parse(JSON.stringify(saved)) as TaskRecord["artifacts"] & object;
    for (const messages of [[reply("a", "```html\n<p/>\n```")], []]) {
      const artifacts = collect_task_artifacts(task_of(messages, [], "claude", { artifacts: [stored, { id: 3 }] }));
      expect(artifacts).toEqual([{ ...inline, ...saved }]);
    }
  });

  it("is worked out once per task record", () => {
    const task = task_of([reply("a", "[a](a.md)")]);
    expect(collect_task_artifacts(task)).toBe(collect_task_artifacts(task));
    expect(collect_task_artifacts({ ...task })).not.toBe(collect_task_artifacts(task));
  });

  it("lists after each change what a collection of the changed record from scratch lists", () => {
    const first = task_of([reply("a", "[a](a.md)\n```html\n<p/>\n```")], claude_write("r1", "u1", "src/app.ts", 5));
    collect_task_artifacts(first);
    const later = [
      { ...first, events: [...first.events, ...claude_write("r1", "u2", "src/more.ts", 6)] },
      { ...first, directory: "/elsewhere", runs: first.runs.map((run) => ({ ...run, directory: "" })) },
      { ...first, messages: [reply("a", "[b](b.md)")] },
      { ...first, id: "t2" },
    ];
    for (const task of later) {
      collect_task_artifacts(task, "zh");
      expect(collect_task_artifacts(task)).toEqual(collect_task_artifacts(structuredClone(task)));
    }
  });
});

describe("a streaming run's artifacts", () => {
  const write_call = (run: string, call: string, file_path: string, second: number) => claude_write(run, call, file_path, second)[0];
  const write_result = (run: string, call: string, file_path: string, second: number) => claude_write(run, call, file_path, second)[1];
  const kimi = (update: object) => line_events([{ type: "kimi.acp.update", update: { toolCallId: "k1", ...update } }], { runId: "r1" })[0];
  it.each([
    ["writes one after the other, a file written again", "claude", [
      ...claude_write("r1", "u1", "src/a.ts", 1), ...claude_write("r1", "u2", "src/b.ts", 2),
      ...claude_write("r1", "u3", "src/a.ts", 3), ...claude_write("r1", "u4", "/elsewhere/c.md", 4),
    ]],
    ["a call that runs while later ones finish, and a failed one", "claude", [
      write_call("r1", "u1", "src/slow.ts", 1), ...claude_write("r1", "u2", "src/a.ts", 2),
      write_call("r1", "u3", "src/failed.ts", 3),
      line_events([{ type: "user", message: { content: [{ type: "tool_result", tool_use_id: "u3", content: "no", is_error: true }] } }], { runId: "r1" })[0],
      ...claude_write("r1", "u4", "src/slow.ts", 4), write_result("r1", "u1", "src/slow.ts", 5), ...claude_write("r1", "u5", "src/a.ts", 6),
    ]],
    ["a Kimi call whose updates name more files as it goes", "kimi", [
      kimi({ sessionUpdate: "tool_call", kind: "edit", title: "Edit", status: "pending", locations: [{ path: "/w/a.py" }] }),
      kimi({ sessionUpdate: "tool_call_update", status: "in_progress", locations: [{ path: "b.md" }] }),
      kimi({ sessionUpdate: "tool_call_update", status: "completed" }),
    ]],
  ] as const)("with %s, lists after each event what a collection of the same record from scratch lists", (_, adapter, events) => {
    const runs = [{ ...task_run("r1", [run_member("m", adapter, "running")]), directory: "/w/r1" }];
    let task = deep_freeze(task_record("t", runs, { messages: [reply("a", "[b](src/b.ts) and [a](src/a.ts)")] }));
    for (const event of events) {
      task = { ...task, events: [...task.events, event] };
      const fresh = structuredClone(task);
      expect(collect_run_artifacts(task, "r1")).toEqual(collect_run_artifacts(fresh, "r1"));
      expect(collect_task_artifacts(task)).toEqual(collect_task_artifacts(structuredClone(task)));
    }
    // The run ends: its settled list is the same.
    const ended = { ...task, runs: [{ ...runs[0], members: [run_member("m", adapter, "completed")] }] };
    expect(collect_task_artifacts(ended)).toEqual(collect_task_artifacts(structuredClone(ended)));
  });
});

describe("a task whose replies come one after the other", () => {
  it("lists after each change what a collection of the same record from scratch lists", () => {
    const growing = "See [a](a.md)\n```html filename=page.html\n<p>";
    const records: TaskRecord[] = [];
    let task = task_of([reply("q", "[x](x.md) and https://example.com/x")]);
    const step = (messages: TaskRecord["messages"], extra: Partial<TaskRecord> = {}) => {
      task = { ...task, messages, ...extra };
      records.push(task);
    };
    step([...task.messages, reply("s", growing, { streaming: true })]);
    step([...task.messages.slice(0, -1), reply("s", `${growing}</p>\n\`\`\``, { streaming: true })]);
    step([...task.messages.slice(0, -1), reply("s", `${growing}</p>\n\`\`\`\nand [x](x.md)`)]);
    step([...task.messages, reply("t", "[b](b.md)", { runId: "r2", createdAt: at(3) })]);
    // A reply before the last is replaced, and a document is saved.
    step([reply("q", "[y](y.md)"), ...task.messages.slice(1)]);
    const inline = collect_task_artifacts(task).find((artifact) => artifact.name === "page.html")!;
    const saved = JSON.parse(JSON.stringify({ ...inline, content: undefined, source: "saved", path: "/home/me/page.html" })) as JsonValue;
    step(task.messages, { artifacts: [saved] });
    step([...task.messages, reply("u", "[c](c.md)")]);
    const of_run = (record: TaskRecord) => collect_run_artifacts(record, "r1");
    for (const record of records) {
      expect(collect_task_artifacts(record)).toEqual(collect_task_artifacts(structuredClone(record)));
      expect(of_run(record)).toEqual(of_run(structuredClone(record)));
    }
    // An earlier record looked at again after the later ones still gives its own list.
    expect(of_run({ ...records[1] })).toEqual(of_run(structuredClone(records[1])));
    expect(listed(task).map(({ name }) => name)).toEqual(["b.md", "y.md", "page.html", "a.md", "x.md", "c.md"]);
  });
});

describe("a run's artifacts and the list found step by step", () => {
  const stored_saved = (task: TaskRecord) => {
    const inline = collect_task_artifacts(task).find((artifact) => artifact.source === "inline")!;
    return JSON.parse(JSON.stringify({ ...inline, content: undefined, source: "saved", path: "/home/me/page.html", name: "page.html" })) as JsonValue;
  };
  const messages = [
    reply("a", "I wrote [app](src/app.ts) and https://example.com/a\n```html\n<p/>\n```"),
    reply("b", "Again [app](src/app.ts) and https://example.com/a", { runId: "r2", createdAt: at(7) }),
    reply("c", "Outside any run: [notes](notes.md)", { runId: undefined, createdAt: at(8) }),
  ];
  const in_turn = [...claude_write("r1", "u1", "src/app.ts", 5), ...claude_write("r2", "u2", "src/other.ts", 9)];
  const base = task_of(messages, in_turn);
  const interleaved = [...claude_write("r1", "u1", "src/app.ts", 5), ...claude_write("r2", "u2", "src/app.ts", 6),
    ...claude_write("r1", "u3", "src/late.ts", 7)];
  it.each([
    ["runs one after the other", base],
    ["runs that interleave", task_of(messages, interleaved)],
    ["a saved document", task_of(messages, in_turn, "claude", { artifacts: [stored_saved(base)] })],
  ])("with %s, each reply's own are those the task's list holds of it, and the steps end in the task's list", (_, task) => {
    const whole = collect_task_artifacts(structuredClone(task));
    for (const message of task.messages) {
      const of_message = (list: readonly { sourceId: string }[]) =>
        list.filter((artifact) => artifact.sourceId === message.id || artifact.sourceId.startsWith(`${message.id}:block:`));
      expect(of_message(collect_run_artifacts(task, message.runId))).toEqual(of_message(whole));
    }
    const steps = task_artifact_steps(structuredClone(task), "en");
    let step = steps.next();
    while (step.done !== true) step = steps.next();
    expect(step.value).toEqual(whole);
  });
});

describe("paths and links", () => {
  it.each([
    ["../x", "/a/b", "/a/x"],
    ["../../../x", "/a/b", "/x"],
    ["./c/./d//e", "/a", "/a/c/d/e"],
    ["/abs/y", "/a", "/abs/y"],
  ])("resolves %s against %s to %s", (path, directory, resolved) => {
    expect(resolve_relative_path(path, directory)).toBe(resolved);
  });

  it.each([
    ["a delete change", { changes: [{ path: "/w/gone.ts", kind: "delete" }, { path: "/w/kept.ts", kind: "update" }] }, ["/w/kept.ts"]],
    ["a deleted file at the top", { type: "delete", path: "/w/gone.ts" }, []],
    ["each path key, nested, without ./", [{ file_path: "./a.ts" }, { edits: { filePath: "b" } }, { notebook_path: "c.ipynb" }], ["a.ts", "b", "c.ipynb"]],
    ["texts that are no local path", { path: "https://example.com/a", file_path: 3, filePath: "bad\u0001name" }, []],
  ])("paths_from_tool_data: %s", (_, value, paths) => {
    expect(paths_from_tool_data(value as JsonValue)).toEqual(paths);
  });

  it("makes a clicked link an artifact of the reply's run, or nothing", () => {
    const base = { directory: "/w/r1/docs", runId: "r1", memberId: "m", sourceId: "a", createdAt: at(1) };
    expect(artifact_for_link("../guide.md#intro", base, "t")).toMatchObject({
      id: JSON.stringify(["t", "r1", "/w/r1/guide.md"]), name: "guide.md", kind: "markdown", path: "/w/r1/guide.md", source: "reply",
    });
    expect(artifact_for_link("HTTPS://Example.com", base, "t")).toMatchObject({
      id: JSON.stringify(["t", "r1", "https://example.com/"]), name: "example.com", kind: "web", url: "https://example.com/",
    });
    expect(artifact_for_link("#top", base, "t")).toBeNull();
  });
});
