// @vitest-environment node
import { describe, expect, it } from "vitest";
import { cut_utf8, run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import { deep_freeze, type MemberRunStatus, type RuntimeAdapter, type RuntimeEvent, type TaskRecord } from "../state";
import { classify_output_record } from "./classify";
import { build_trace_entries } from "./entries";
import { new_stream_state } from "../output/stream_state";

// The stdout events of lines, each with its line feed, cut into 4,096-byte
// chunks as the adapters cut them.
function chunked_events(lines: readonly string[]): RuntimeEvent[] {
  return cut_utf8(lines.map((line) => `${line}\n`).join(""), [4096]).map((chunk) => runtime_event("stdout", chunk));
}

function task_of(events: readonly RuntimeEvent[], adapter: RuntimeAdapter = "codex", status: MemberRunStatus = "running"): TaskRecord {
  return deep_freeze(task_record("t", [task_run("r", [run_member("m", adapter, status)])], { events }));
}

function shape(task: TaskRecord) {
  return build_trace_entries(task).map(({ title, phase, severity, category }) => ({ title, phase, severity, category }));
}

describe("build_trace_entries", () => {
  it("joins a line cut into three 4,096-byte events into one entry", () => {
    const line = JSON.stringify({ type: "runtime.capabilities", padding: "x".repeat(10_000) });
    const events = chunked_events([line]);
    expect(events).toHaveLength(3);
    const [entry, ...rest] = build_trace_entries(task_of(events));
    expect(rest).toEqual([]);
    expect(entry.sourceIds).toEqual(events.map((event) => event.id));
    expect(entry.id).toBe(`trace:${events[0].id}:0`);
    expect(JSON.parse(entry.text)).toEqual(JSON.parse(line));
    expect(entry.timestamp).toBe(events[0].timestamp);
  });

  it("finishes a whole object waiting for its line end when the next event starts with one", () => {
    const first = runtime_event("stdout", '{"type":"turn.started"}');
    const second = runtime_event("stdout", '\n{"type":"thread.started"}\n');
    const entries = build_trace_entries(task_of([first, second]));
    expect(entries.map((entry) => [entry.id, entry.text, entry.title])).toEqual([
      [`trace:${first.id}:0`, '{"type":"turn.started"}\n', "Run turn"],
      [`trace:${second.id}:1`, '{"type":"thread.started"}\n', "Create session"],
    ]);
    expect(entries[0].sourceIds).toEqual([first.id, second.id]);
  });

  it("finishes a whole object as it stands when the next event starts a new record", () => {
    const entries = build_trace_entries(task_of([
      runtime_event("stdout", '{"type":"turn.started"}'), runtime_event("stdout", '{"type":"thread.started"}\n'),
    ]));
    expect(entries.map((entry) => entry.text)).toEqual(['{"type":"turn.started"}', '{"type":"thread.started"}\n']);
  });

  it("gives up an unfinished line when a whole record arrives that does not continue it", () => {
    const entries = build_trace_entries(task_of([
      runtime_event("stdout", '{"type":"turn.sta'), runtime_event("stdout", '{"type":"thread.started"}\n'),
    ]));
    expect(entries.map((entry) => [entry.text, entry.title])).toEqual([
      ['{"type":"turn.sta', "Partially parsed output"], ['{"type":"thread.started"}\n', "Create session"],
    ]);
  });

  it.each([
    ["a settled member's unfinished line becomes partial output ahead of the run's end", "completed" as const,
      [{ title: "Partially parsed output", phase: undefined, severity: "neutral", category: "diagnostic" },
        { title: "Run completed", phase: "Completed", severity: "success", category: "runtime" }]],
    ["a running member's unfinished line is still being received", "running" as const,
      [{ title: "Standard output", phase: "Receiving", severity: "neutral", category: "output" }]],
  ])("%s", (_name, status, expected) => {
    const events = [runtime_event("stdout", '{"type":"item.started","item":{"te')];
    if (status === "completed") events.push(runtime_event("completed"));
    expect(shape(task_of(events, "codex", status))).toEqual(expected);
  });

  it("gives each event of a generic member one entry, classified when it holds a JSON object", () => {
    const events = [runtime_event("stdout", "hello "), runtime_event("stdout", '{"type":"step","status":"failed"}')];
    expect(build_trace_entries(task_of(events, "generic")).map((entry) => [entry.text, entry.title, entry.phase])).toEqual([
      ["hello ", "Standard output", undefined], ['{"type":"step","status":"failed"}', "Event: step", "Failed"],
    ]);
  });

  it.each([
    ["a stderr object of level fatal", "stderr" as const, '{"level":"fatal","message":"boom"}',
      { title: "Runtime error", phase: "Failed", severity: "error", category: "diagnostic", summary: "boom", eventType: "fatal" }],
    ["a stderr object of another level", "stderr" as const, '{"level":"info","type":"note"}',
      { title: "Diagnostic output", severity: "neutral", category: "diagnostic", eventType: "note" }],
    ["a control failure line", "stdout" as const, '{"message":null,"type":"runtime.control_failed"}',
      { title: "Event: runtime.control_failed", phase: "Failed", severity: "error", category: "unknown" }],
    ["the capability line", "stdout" as const, '{"approvals":true,"followUp":false,"steer":true,"type":"runtime.capabilities"}',
      { title: "Event: runtime.capabilities", phase: undefined, severity: "neutral", category: "unknown" }],
    ["a JSON value that is not an object", "stdout" as const, "[1,2]", { title: "Structured output", category: "output" }],
    ["text that is not JSON", "stdout" as const, "plain words", { title: "Standard output", category: "output" }],
  ])("classifies %s", (_name, kind, text, expected) => {
    const [entry] = build_trace_entries(task_of([runtime_event(kind, `${text}\n`)]));
    expect(entry).toMatchObject(expected);
  });

  it("gives an event without text a plain entry and keeps events of other runs out when a run is asked for", () => {
    const events = [runtime_event("stdout", ""), runtime_event("started", "", { runId: "other" })];
    const task = task_of(events);
    expect(build_trace_entries(task).map((entry) => entry.title)).toEqual(["Standard output", "Start runtime"]);
    expect(build_trace_entries(task, task.runs[0]).map((entry) => entry.title)).toEqual(["Standard output"]);
  });

  it("starts a new entry after a line longer than the pending limit", () => {
    const long = `{"type":"x","pad":"${"y".repeat(4_194_304)}`;
    const entries = build_trace_entries(task_of([runtime_event("stdout", long), runtime_event("stdout", '"}\n')]));
    expect(entries.map((entry) => entry.title)).toEqual(["Partially parsed output", "Standard output"]);
  });

  it("gives titles and phases in Chinese", () => {
    const entries = build_trace_entries(task_of([runtime_event("stdout", '{"type":"x.failed"}\n')]), undefined, "zh");
    expect(entries[0]).toMatchObject({ title: "事件：x.failed", phase: "失败" });
  });
});

describe("classify_output_record", () => {
  it.each<[RuntimeAdapter, unknown, object]>([
    ["codex", { method: "item/agentMessage/delta", params: { delta: "Hel\nlo" } },
      { category: "message", title: "Generating response", phase: "In progress", summary: "Hel lo" }],
    ["codex", { type: "codex.app_server.turn_completed", status: "interrupted", error: null },
      { category: "turn", title: "Run turn", phase: "Stopped", severity: "neutral" }],
    ["codex", { type: "codex.app_server.turn_completed", status: "failed", error: { message: "quota" } },
      { phase: "Failed", severity: "error", summary: "quota" }],
    ["codex", { type: "codex.app_server.error", params: { error: { message: "overloaded" } } },
      { title: "Runtime error", summary: "overloaded", eventType: "codex.app_server.error" }],
    ["codex", { type: "codex.app_server.item", eventType: "item.started", item: { type: "webSearch", id: "w", action: { queries: ["a", "b"] } } },
      { category: "web-search", title: "Web search", phase: "Started", summary: "a；b", eventType: "item.started / web_search" }],
    ["codex", { type: "item.completed", item: { type: "file_change", changes: [{ path: "a.ts" }, { path: "b.ts" }], status: "failed" } },
      { category: "file-change", phase: "Failed", severity: "error", summary: "a.ts、b.ts" }],
    ["codex", { type: "item.completed", item: { type: "command_execution", command: "ls", exit_code: 0 } },
      { category: "command", title: "Run command", phase: "Completed", severity: "success", summary: "ls" }],
    ["claude", { type: "system", subtype: "init", model: "m1" },
      { category: "session", title: "Initialize session", phase: "Started", eventType: "system / init", summary: "m1" }],
    ["claude", { type: "assistant", message: { content: [{ type: "tool_use", id: "u1", name: "WebFetch", input: { url: "https://a.example" } }] } },
      { category: "web-search", title: "Read web page", phase: "Started", summary: "WebFetch · https://a.example", eventType: "assistant / tool_use" }],
    ["claude", { type: "user", message: { content: [{ type: "tool_result", tool_use_id: "u1", is_error: true }] } },
      { category: "tool", title: "Tool result", phase: "Failed", severity: "error", eventType: "user / tool_result" }],
    ["claude", { type: "result", subtype: "error_max_turns", result: "cut" },
      { category: "result", title: "Run result", phase: "Failed", severity: "error", eventType: "result / error_max_turns" }],
    ["claude", { type: "assistant", message: { content: [{ type: "thinking", thinking: "hm" }] } },
      { category: "reasoning", title: "Reasoning status", phase: "Completed", eventType: "assistant / thinking" }],
    ["kimi", { type: "kimi.acp.update", update: { sessionUpdate: "tool_call", kind: "search", status: "pending", title: "find" } },
      { category: "web-search", title: "Kimi tool call", phase: "Running", summary: "find", eventType: "kimi / tool_call" }],
    ["kimi", { type: "kimi.prompt_completed", stopReason: "end_turn" },
      { category: "result", title: "Kimi run result", severity: "success", summary: "end_turn" }],
    ["pi", { type: "message_end", message: { role: "assistant", stopReason: "error", errorMessage: "429" } },
      { category: "diagnostic", title: "Pi request failed", severity: "error", summary: "429" }],
    ["pi", { type: "tool_execution_end", toolName: "bash", args: { command: "ls" }, isError: true },
      { category: "command", title: "Run command", phase: "Failed", severity: "error", summary: "ls" }],
    ["pi", { type: "message_update", message: { role: "assistant" }, assistantMessageEvent: { type: "thinking_delta", delta: "hmm" } },
      { category: "reasoning", title: "Reasoning", phase: "In progress", summary: "hmm" }],
    ["generic", { type: "anything" }, { category: "unknown", title: "Event: anything" }],
  ])("%s %j", (adapter, record, expected) => {
    expect(classify_output_record(JSON.stringify(record), "stdout", adapter, new_stream_state())).toMatchObject(expected);
  });

  it("remembers Claude Code blocks and tools across a stream's records", () => {
    const state = new_stream_state();
    const classify = (record: unknown) => classify_output_record(JSON.stringify(record), "stdout", "claude", state);
    classify({ type: "stream_event", event: { type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "u1", name: "Bash", input: {} } } });
    expect(classify({ type: "stream_event", event: { type: "content_block_delta", index: 1, delta: { type: "input_json_delta", partial_json: "{" } } }))
      .toMatchObject({ title: "Tool arguments", summary: "Bash", eventType: "stream_event / content_block_delta / input_json_delta" });
    expect(classify({ type: "stream_event", event: { type: "content_block_stop", index: 1 } }))
      .toMatchObject({ title: "Tool arguments", phase: "Completed", eventType: "stream_event / content_block_stop / tool_use" });
    expect(classify({ type: "user", message: { content: [{ type: "tool_result", tool_use_id: "u1" }] } }))
      .toMatchObject({ summary: "Bash", phase: "Completed" });
  });

  it("gives nothing for a text that is not one whole JSON value", () => {
    for (const text of ['{"a":1', "[1,", "", "  "]) {
      expect(classify_output_record(text, "stdout", "codex", new_stream_state())).toBeUndefined();
    }
  });

  it("cuts summaries to 160 characters after folding control characters", () => {
    const record = { type: "result", subtype: "success", result: `a\t\r\nb${"c".repeat(300)}` };
    const summary = classify_output_record(JSON.stringify(record), "stdout", "claude", new_stream_state())?.summary;
    expect(summary?.startsWith("a b")).toBe(true);
    expect(summary).toHaveLength(160);
  });

  it("cuts test lines at character boundaries", () => {
    expect(cut_utf8("€€", [4]).join("")).toBe("€€");
  });
});
