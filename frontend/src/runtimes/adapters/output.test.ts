// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { JsonObject, RuntimeAdapter } from "../../state";
import { new_output_state, type MemberOutputState } from "../../output/output_state";
import { parse_runtime_output } from "../../events/parse_output";
import { line_events } from "../../test-support/event_fixtures";
import { normalize_codex_item } from "./codex/output";

function parse(adapter: RuntimeAdapter, records: readonly unknown[], session?: string): MemberOutputState {
  const state = new_output_state();
  if (session !== undefined) state.sessionId = session;
  for (const event of line_events(records)) parse_runtime_output(state, event, adapter);
  return state;
}

function outputs(state: MemberOutputState): [string, string, boolean, string][] {
  return state.outputs.map((output) => [output.key, output.text, output.streaming, output.kind]);
}

const stream = (event: object) => ({ type: "stream_event", event });
const text_delta = (index: number, text: string) => stream({ type: "content_block_delta", index, delta: { type: "text_delta", text } });

describe("Claude Code records", () => {
  const streamed = [
    stream({ type: "message_start", message: { id: "msg_1" } }),
    stream({ type: "content_block_start", index: 0, content_block: { type: "thinking", thinking: "" } }),
    stream({ type: "content_block_delta", index: 0, delta: { type: "thinking_delta", thinking: "Let me see" } }),
    stream({ type: "content_block_stop", index: 0 }),
    stream({ type: "content_block_start", index: 1, content_block: { type: "text", text: "" } }),
    text_delta(1, "Hello"),
    text_delta(1, " world"),
  ];

  it("streams the reply and its thinking block by block", () => {
    const state = parse("claude", streamed);
    expect(outputs(state)).toEqual([
      ["claude:msg_1:reasoning:0", "Let me see", false, "reasoning"],
      ["claude:msg_1", "Hello world", true, "message"],
    ]);
    expect(state.activity).toMatchObject({ phase: "responding", label: "Generating response" });
    const stopped = parse("claude", [...streamed, stream({ type: "message_stop" })]);
    expect(outputs(stopped)[1]).toEqual(["claude:msg_1", "Hello world", false, "message"]);
    expect(stopped.activity.label).toBe("Waiting for the next runtime step");
  });

  it("numbers messages without an id and joins text blocks with an empty line", () => {
    const state = parse("claude", [
      stream({ type: "message_start", message: {} }),
      stream({ type: "content_block_start", index: 2, content_block: { type: "text", text: "B" } }),
      stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "A" } }),
    ]);
    expect(outputs(state)).toEqual([["claude:stream-1", "A\n\nB", true, "message"]]);
  });

  it.each([
    { name: "WebSearch", phase: "web-search", label: "Searching the web" },
    { name: "Bash", phase: "tool", label: "Calling tool" },
  ])("shows the tool $name as activity", ({ name, phase, label }) => {
    const state = parse("claude", [
      stream({ type: "message_start", message: { id: "m" } }),
      stream({ type: "content_block_start", index: 0, content_block: { type: "tool_use", name } }),
    ]);
    expect(state.activity).toMatchObject({ phase, label, summary: name });
  });

  it("keys whole assistant messages by id, by an equal reply, or by uuid", () => {
    const state = parse("claude", [
      { type: "assistant", message: { id: "m1", content: [{ type: "thinking", thinking: "hm" }, { type: "text", text: "One" }, { type: "text", text: "" }, { type: "text", text: "Two" }] } },
      { type: "assistant", uuid: "u1", message: { content: "One\n\nTwo\r\n" } },
      { type: "assistant", uuid: "u2", message: { content: [{ type: "tool_use", name: "Read" }] } },
      { type: "user", message: { content: [{ type: "tool_result", content: "ok" }] } },
      { type: "assistant", message: { content: "Plain" } },
    ]);
    expect(outputs(state)).toEqual([
      ["claude:m1:reasoning:0", "hm", false, "reasoning"],
      ["claude:m1", "One\n\nTwo\r\n", false, "message"],
      ["claude:Plain", "Plain", false, "message"],
    ]);
  });

  it("shows tool use, then the tool's return", () => {
    const tool = parse("claude", [{ type: "assistant", message: { id: "m", content: [{ type: "text", text: "Reading" }, { type: "tool_use", name: "Read" }] } }]);
    expect(tool.activity).toMatchObject({ phase: "tool", label: "Calling tool", summary: "Read" });
    const returned = parse("claude", [{ type: "user", message: { content: [{ type: "tool_result" }] } }]);
    expect(returned.activity.label).toBe("Tool returned; waiting for the next runtime step");
  });

  it.each([
    { case: "equal to the streamed reply adds nothing", result: " Hello world\r\n", expected: [["claude:msg_1", "Hello world", false, "message"]] },
    { case: "extending the streamed reply replaces its text", result: "Hello world, and more", expected: [["claude:msg_1", "Hello world, and more", false, "message"]] },
    { case: "of its own is kept under its uuid", result: "Summary", expected: [["claude:msg_1", "Hello world", false, "message"], ["result:u9", "Summary", false, "message"]] },
  ])("a final result $case", ({ result, expected }) => {
    const state = parse("claude", [...streamed, { type: "result", uuid: "u9", result, is_error: false }]);
    expect(outputs(state).filter(([, , , kind]) => kind === "message")).toEqual(expected);
    expect(state.activity.label).toBe("Response complete; finishing the turn");
  });

  it("a final result equal to all replies joined adds nothing; an error result says so", () => {
    const replies = [{ type: "assistant", message: { id: "a", content: "First" } }, { type: "assistant", message: { id: "b", content: "Second" } }];
    expect(parse("claude", [...replies, { type: "result", result: "First\n\nSecond" }]).outputs).toHaveLength(2);
    const failed = parse("claude", [...replies, { type: "result", result: "Boom", is_error: true }]);
    expect(outputs(failed)[2]).toEqual(["result:Boom", "Boom", false, "message"]);
    expect(failed.activity.label).toBe("Runtime error; finishing the turn");
  });
});

describe("Codex records", () => {
  const delta = (thread: string, turn: string, text: string) =>
    ({ method: "item/agentMessage/delta", params: { threadId: thread, turnId: turn, itemId: "m1", delta: text } });

  it("appends message deltas of the member's thread and first turn only", () => {
    const state = parse("codex", [
      { type: "thread.started", thread_id: "th" },
      delta("th", "t1", "Hel"),
      delta("other", "t1", "XX"),
      delta("th", "t2", "YY"),
      delta("th", "t1", "lo"),
    ]);
    expect(outputs(state)).toEqual([["codex:m1", "Hello", true, "message"]]);
    expect(state.codexTurnId).toBe("t1");
  });

  it("follows items through the adapter's lines to the turn's end", () => {
    const state = parse("codex", [
      { method: "turn/started", params: { threadId: "th", turn: { id: "t1" } } },
      { type: "item.started", threadId: "th", turnId: "t1", item: { id: "m1", type: "agent_message", text: "" } },
      { type: "item.completed", threadId: "th", turnId: "t1", item: { id: "m1", type: "agent_message", text: "Done." } },
      { type: "codex.app_server.item", eventType: "item.started", threadId: "th", turnId: "t1", item: { id: "c1", type: "commandExecution", command: "ls" } },
    ], "th");
    expect(outputs(state)).toEqual([["codex:m1", "Done.", false, "message"]]);
    expect(state.activity).toMatchObject({ phase: "tool", label: "Running tool", summary: "运行本地命令", summaryEn: "Run local command" });
    const foreign = parse("codex", [
      { method: "turn/started", params: { threadId: "th", turn: { id: "t1" } } },
      { type: "codex.app_server.item", eventType: "item.completed", threadId: "th", turnId: "t9", item: { id: "x", type: "agentMessage", text: "other turn" } },
    ], "th");
    expect(foreign.outputs).toEqual([]);
  });

  it("streams reasoning summaries and settles them with the item", () => {
    const summary = (index: number, text: string) =>
      ({ method: "item/reasoning/summaryTextDelta", params: { threadId: "th", turnId: "t", itemId: "r", summaryIndex: index, delta: text } });
    const state = parse("codex", [summary(0, "Plan"), summary(0, "ning"), summary(-1, "bad")], "th");
    expect(outputs(state)).toEqual([["codex:r:reasoning:0", "Planning", true, "reasoning"]]);
    expect(state.activity).toMatchObject({ label: "Thinking", summary: "Planning" });
    const completed = parse("codex", [
      summary(0, "Plan"),
      { type: "codex.app_server.item", eventType: "item.completed", threadId: "th", turnId: "t", item: { id: "r", type: "reasoning", summary: ["Plan it", "Then act"] } },
    ], "th");
    expect(outputs(completed)).toEqual([
      ["codex:r:reasoning:0", "Plan it", false, "reasoning"],
      ["codex:r:reasoning:1", "Then act", false, "reasoning"],
    ]);
    expect(completed.activity.label).toBe("Waiting for the next runtime step");
  });

  it.each([
    { record: { type: "codex.app_server.turn_completed", status: "completed" }, label: "Response complete; finishing the turn" },
    { record: { type: "codex.app_server.turn_completed", status: "interrupted" }, label: "Runtime error; finishing the turn" },
    { record: { type: "codex.app_server.error", params: {} }, label: "Runtime error; finishing the turn" },
    { record: { type: "turn.failed" }, label: "Runtime error; finishing the turn" },
    { record: { method: "item/mcpToolCall/progress", params: { message: "50%" } }, label: "Running tool" },
    { record: { type: "codex.app_server.thread_ready", threadId: "th" }, label: "Waiting for runtime output" },
    { record: { type: "item.started", item: { id: "w", type: "web_search", action: { url: "https://example.org" } } }, label: "Searching the web" },
    { record: { type: "item.completed", item: { id: "w", type: "web_search", query: "q" } }, label: "Search complete; waiting for the next runtime step" },
  ])("turns $record.type$record.method into the activity $label", ({ record, label }) => {
    expect(parse("codex", [record]).activity.label).toBe(label);
  });

  // Codex retries an unreachable model by itself, without end by default:
  // the row says it retries and why, not that the turn is ending.
  it.each([
    [{ willRetry: true, error: { message: "Reconnecting... waiting for network", additionalDetails: "Connection failed: error sending request" } },
      { label: "Runtime error; retrying", summary: "Reconnecting... waiting for network · Connection failed: error sending request" }],
    [{ willRetry: true, error: { message: "Reconnecting... 2/5" } }, { label: "Runtime error; retrying", summary: "Reconnecting... 2/5" }],
    [{ willRetry: false, error: { message: "stream disconnected" } }, { label: "Runtime error; finishing the turn" }],
  ])("shows a Codex error %o as %o", (params, activity) => {
    const state = parse("codex", [{ type: "codex.app_server.error", params }]);
    expect({ label: state.activity.label, summary: state.activity.summary }).toEqual({ summary: undefined, ...activity });
  });

  it("ends streaming when the turn completes", () => {
    const state = parse("codex", [delta("th", "t", "partial"), { type: "codex.app_server.turn_completed", status: "completed" }]);
    expect(outputs(state)).toEqual([["codex:m1", "partial", false, "message"]]);
  });

  it.each<{ record: JsonObject; expected: unknown }>([
    {
      record: { type: "codex.app_server.item", eventType: "item.completed", threadId: "th", turnId: "t", item: { id: "c", type: "commandExecution", aggregatedOutput: "out", exitCode: 0 } },
      expected: { type: "item.completed", threadId: "th", turnId: "t", appServer: true, item: { id: "c", type: "command_execution", aggregatedOutput: "out", exitCode: 0, aggregated_output: "out", exit_code: 0 } },
    },
    {
      record: { type: "codex.app_server.item", eventType: "item.started", item: { id: "r", type: "reasoning", summary: ["a", 3, "b"], content: ["raw"] } },
      expected: { type: "item.started", threadId: "", turnId: "", appServer: true, item: { id: "r", type: "reasoning", summary: ["a", "b"] } },
    },
    {
      record: { type: "item.completed", item: { id: "f", type: "file_change" } },
      expected: { type: "item.completed", threadId: "", turnId: "", appServer: false, item: { id: "f", type: "file_change" } },
    },
    { record: { type: "item.completed" }, expected: undefined },
    { record: { type: "turn.completed", item: {} }, expected: undefined },
  ])("normalize_codex_item of $record.type", ({ record, expected }) => {
    expect(normalize_codex_item(record)).toEqual(expected);
  });
});

describe("Kimi lines", () => {
  const chunk = (text: string) => ({ type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } } });
  const tool = (status: string, kind = "execute") =>
    ({ type: "kimi.acp.update", update: { sessionUpdate: "tool_call_update", status, kind, title: "Run ls" } });

  it("starts a new reply after each tool call and ends streaming with the prompt", () => {
    const state = parse("kimi", [chunk("Let me "), chunk("look."), tool("in_progress"), chunk("Found it.")]);
    expect(outputs(state)).toEqual([["kimi:1", "Let me look.", false, "message"], ["kimi:2", "Found it.", true, "message"]]);
    const done = parse("kimi", [chunk("x"), { type: "kimi.prompt_completed", stopReason: "end_turn" }]);
    expect(outputs(done)).toEqual([["kimi:1", "x", false, "message"]]);
    expect(done.activity.label).toBe("Response ended; finishing the turn");
  });

  it.each([
    { record: tool("in_progress", "search"), phase: "web-search", label: "Running tool" },
    { record: tool("pending"), phase: "tool", label: "Running tool" },
    { record: tool("failed"), phase: "waiting", label: "Tool returned; waiting for the next runtime step" },
    { record: { type: "kimi.acp.update", update: { sessionUpdate: "plan", entries: [] } }, phase: "waiting", label: "Updating execution plan" },
    { record: { type: "kimi.permission_requested", toolCall: { title: "Write" } }, phase: "waiting", label: "Waiting for tool permission" },
  ])("shows $record.type as $label", ({ record, phase, label }) => {
    expect(parse("kimi", [record]).activity).toMatchObject({ phase, label });
  });
});

describe("Pi records", () => {
  const update = (index: number, type: string, delta: string) =>
    ({ type: "message_update", assistantMessageEvent: { type, contentIndex: index, delta } });

  it("streams blocks and drops, at message_end, a block the final message lacks", () => {
    const streaming = [
      { type: "message_start", message: { role: "assistant" } },
      update(0, "thinking_delta", "Hmm"),
      update(1, "text_delta", "Draft"),
    ];
    expect(outputs(parse("pi", streaming))).toEqual([
      ["pi:1:0", "Hmm", true, "reasoning"],
      ["pi:1:1", "Draft", true, "message"],
    ]);
    const ended = parse("pi", [...streaming, {
      type: "message_end", message: { role: "assistant", stopReason: "stop", content: [{ type: "text", text: "Final" }] },
    }]);
    expect(outputs(ended)).toEqual([["pi:1:0", "Final", false, "reasoning"]]);
    expect(ended.activity.label).toBe("Response received; waiting for the next Pi step");
    expect(ended.activeClaudeKey).toBeUndefined();
  });

  it.each([
    { record: { type: "message_end", message: { role: "assistant", stopReason: "error", content: [] } }, label: "Pi request failed; finishing the turn" },
    { record: { type: "tool_execution_start", toolName: "bash" }, label: "Running tool" },
    { record: { type: "tool_execution_end", toolName: "bash" }, label: "Tool returned; waiting for the next Pi step" },
    { record: { type: "agent_end" }, label: "Pi tool loop ended; waiting for follow-up work" },
    { record: { type: "message_start", message: { role: "user" } }, label: "Starting runtime" },
  ])("shows $record.type as $label", ({ record, label }) => {
    expect(parse("pi", [record]).activity.label).toBe(label);
  });

  // Pi's own retry of a failed model request: the row says it retries, with
  // the attempt, until the retry answers or Pi gives up.
  it("shows Pi retrying a failed request with its attempt, then the recovered reply", () => {
    const failed = { type: "message_end", message: { role: "assistant", stopReason: "error", content: [] } };
    const retry = { type: "auto_retry_start", attempt: 2, maxAttempts: 3, delayMs: 4000, errorMessage: "500 Internal Server Error" };
    const retrying = parse("pi", [failed, { type: "agent_end" }, retry]);
    expect(retrying.activity).toMatchObject({
      label: "Pi request failed; retrying",
      summary: "第 2 次重试（共 3 次） · 500 Internal Server Error",
      summaryEn: "Attempt 2 of 3 · 500 Internal Server Error",
    });
    const reply = { type: "message_end", message: { role: "assistant", stopReason: "stop", content: [{ type: "text", text: "Recovered" }] } };
    const recovered = parse("pi", [failed, { type: "agent_end" }, retry, reply, { type: "auto_retry_end", success: true, attempt: 2 }]);
    expect(recovered.activity.label).toBe("Response received; waiting for the next Pi step");
    expect(outputs(recovered)).toEqual([["pi:2:0", "Recovered", false, "message"]]);
    const gave_up = parse("pi", [failed, { type: "agent_end" }, retry, failed, { type: "auto_retry_end", success: false, attempt: 3 }]);
    expect(gave_up.activity.label).toBe("Pi request failed; finishing the turn");
  });

  it("numbers each assistant message and ends streaming with the agent", () => {
    const state = parse("pi", [update(0, "text_delta", "One"), { type: "message_start", message: { role: "assistant" } }, update(0, "text_delta", "Two"), { type: "agent_end" }]);
    expect(outputs(state)).toEqual([["pi:1:0", "One", false, "message"], ["pi:2:0", "Two", false, "message"]]);
    const end = (content: object[]) => ({ type: "message_end", message: { role: "assistant", stopReason: "stop", content } });
    const later = parse("pi", [update(0, "text_delta", "One"), end([{ type: "text", text: "One" }]),
      update(0, "text_delta", "Two"), update(1, "text_delta", "Draft"), end([{ type: "text", text: "Two" }])]);
    expect(outputs(later)).toEqual([["pi:1:0", "One", false, "message"], ["pi:2:0", "Two", false, "message"]]);
  });
});
