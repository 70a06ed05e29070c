// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { at, line_events } from "../test-support/event_fixtures";
import type { JsonValue, TaskRecord } from "../state";
import { collect_run_artifacts, collect_task_artifacts, kept_task_artifacts } from "./collect";
import { artifact_count_steps, count_task_artifacts } from "./count";
import { claude_write, reply, task_of } from "../test-support/artifact_fixtures";

// The runs whose trace was grouped to find what their tools changed.
const grouped = vi.hoisted(() => ({ runs: [] as string[] }));
vi.mock("../trace", async (original) => {
  const trace = await original<typeof import("../trace")>();
  return {
    ...trace,
    run_trace_items: (...args: Parameters<typeof trace.run_trace_items>) => {
      grouped.runs.push(args[1].id);
      return trace.run_trace_items(...args);
    },
  };
});

// A stored record of the first inline document of `task`, saved by the person.
function saved_copy(task: TaskRecord, extra: object = {}): JsonValue {
  const inline = collect_task_artifacts(structuredClone(task)).find((artifact) => artifact.source === "inline")!;
  return JSON.parse(JSON.stringify({ ...inline, content: undefined, source: "saved", path: "/home/me/page.html", name: "page.html", ...extra })) as JsonValue;
}

const documents = "Here:\n```html filename=\"site/index.html\"\n<p>a</p>\n```\n~~~~ HTML\n<p>b</p>\n~~~~\n```md title='notes.md'\n# n\n```";
const links = "Open https://Example.com/docs and [the log](../logs/run.log), [again](./../logs/run.log), then ./out/report.pdf.";
const whole_html = "<!DOCTYPE html>\n<html><body><a href=\"https://example.com/x\">x</a></body></html>\n";
const with_inline = task_of([reply("a", "[a](a.md)\n```html\n<p/>\n```"), reply("b", "```md\n# b\n```", { runId: "r2" })]);
const interleaved = [...claude_write("r1", "u1", "src/app.ts", 5), ...claude_write("r2", "u2", "src/app.ts", 6),
  ...claude_write("r1", "u3", "src/late.ts", 7)];
const kimi_edit = line_events([
  { type: "kimi.acp.update", update: { toolCallId: "k1", sessionUpdate: "tool_call", kind: "edit", title: "Edit", status: "pending", locations: [{ path: "/w/a.py" }] } },
  { type: "kimi.acp.update", update: { toolCallId: "k1", sessionUpdate: "tool_call_update", status: "completed", locations: [{ path: "b.md" }] } },
], { runId: "r1" });

// The collection's edge cases, each a task whose list the count must match.
const cases: readonly (readonly [string, TaskRecord])[] = [
  ["named and numbered documents", task_of([reply("a", documents)])],
  ["a block never closed", task_of([reply("a", "See [a](notes/a.md).\n```html\n[c](notes/c.md)\n")])],
  ["a whole HTML reply, settled", task_of([reply("a", whole_html)])],
  ["a whole HTML reply, streaming", task_of([reply("a", whole_html, { streaming: true })])],
  ["a streaming reply whose last block still grows", task_of([reply("a", "[a](a.md)\n\n- [b](b.md)\n- [c](c", { streaming: true })])],
  ["links and paths, the same file twice, a reply in no run, a user's and a reasoning message",
    task_of([
      reply("a", links), reply("b", "Again [the log](/w/logs/run.log) and https://example.com/docs", { runId: undefined, createdAt: at(2) }),
      reply("b2", links, { createdAt: at(3) }), reply("b3", links, { runId: "r2" }),
      { ...reply("c", "[ignored](x.md)"), role: "user" as const }, reply("d", "[ignored](y.md)", { kind: "reasoning" }),
    ], [], "claude", { legacyArtifactDirectory: "/w" })],
  ["a demo task", task_of([reply("a", "[a](a.md)")], [], "claude", { demo: true })],
  ["a file referred to and changed in one run, changed in another",
    task_of([reply("a", "I wrote [app](src/app.ts)."), reply("b", "[app](../r1/src/app.ts)", { runId: "r2" })],
      [...claude_write("r1", "u1", "src/app.ts", 5), ...claude_write("r2", "u2", "/w/r1/src/app.ts", 9)])],
  ["one file written again and again", task_of([], [...claude_write("r1", "u1", "a.ts", 1), ...claude_write("r1", "u2", "a.ts", 2)])],
  ["runs that interleave, with a reply naming a changed file", task_of([reply("a", "[app](src/app.ts)"), reply("b", "[app](src/app.ts)", { runId: "r2" })], interleaved)],
  ["a Kimi call's locations", task_of([], kimi_edit, "kimi")],
  ["a command-line agent printing a tool's records", task_of([], claude_write("r1", "u1", "src/app.ts", 5), "generic")],
  ["a saved copy in place of its inline document", task_of(with_inline.messages, [], "claude", { artifacts: [saved_copy(with_inline), { id: 3 }] })],
  ["a saved copy whose reply is gone", task_of([], [], "claude", { artifacts: [saved_copy(with_inline)] })],
  ["a saved copy of another run's document, saved twice", task_of(with_inline.messages, [], "claude", {
    artifacts: [saved_copy(with_inline, { runId: "r2" }), saved_copy(with_inline, { runId: "r2", name: "again.html" })],
  })],
  ["a saved copy stored under an id of its own", task_of(with_inline.messages, [], "claude", { artifacts: [saved_copy(with_inline, { id: "older" })] })],
];

describe("the artifact count", () => {
  it.each(cases)("with %s, is the length of the list, of the task and of each past run", (_, task) => {
    const counted = structuredClone(task);
    expect(count_task_artifacts(counted)).toBe(collect_task_artifacts(structuredClone(task)).length);
    for (const run_id of ["r1", "r2", "elsewhere"]) {
      const of_run = collect_run_artifacts(structuredClone(task), run_id).filter((artifact) => artifact.runId === run_id);
      expect([run_id, count_task_artifacts(counted, "en", run_id)]).toEqual([run_id, of_run.length]);
    }
    // Counting made no list.
    expect(kept_task_artifacts(counted, "en")).toBeUndefined();
  });

  it("found step by step, ends in the same count, and is counted again after a change as from scratch", () => {
    for (const [, task] of cases) {
      const steps = artifact_count_steps(structuredClone(task), "en");
      let step = steps.next();
      while (step.done !== true) step = steps.next();
      expect(step.value).toBe(collect_task_artifacts(structuredClone(task)).length);
    }
    const first = task_of([reply("a", "[a](a.md)\n```html\n<p/>\n```")], claude_write("r1", "u1", "src/app.ts", 5));
    count_task_artifacts(first);
    for (const later of [
      { ...first, events: [...first.events, ...claude_write("r1", "u2", "src/more.ts", 6)] },
      { ...first, directory: "/elsewhere", runs: first.runs.map((run) => ({ ...run, directory: "" })) },
      { ...first, messages: [...first.messages, reply("b", "[a](a.md) [b](b.md)")] },
    ]) {
      expect(count_task_artifacts(later)).toBe(collect_task_artifacts(structuredClone(later)).length);
    }
  });

  // A command-line agent's output is never grouped into calls: grouping it
  // for the count kept an item for every line a long run printed.
  it.each([
    ["Claude Code", "claude", ["r1"]],
    ["a command-line agent", "generic", []],
  ] as const)("of %s's run groups its trace only when its tools may change files", (_, adapter, runs) => {
    grouped.runs = [];
    count_task_artifacts(task_of([], claude_write("r1", "u1", "src/app.ts", 5), adapter));
    expect(grouped.runs).toEqual(runs);
  });
});
