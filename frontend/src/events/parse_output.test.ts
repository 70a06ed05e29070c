// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { RuntimeAdapter, RuntimeEvent } from "../state";
import { new_output_state, pending_text, type MemberOutputState, type WorkingState } from "../output/output_state";
import { dispatch_output_line, parse_runtime_output, PENDING_LINE_LIMIT } from "./parse_output";
import { at, line_events, runtime_event } from "../test-support/event_fixtures";

function feed(adapter: RuntimeAdapter, events: readonly RuntimeEvent[]): WorkingState {
  const state = new_output_state();
  for (const event of events) parse_runtime_output(state, event, adapter);
  return state;
}

function texts(state: MemberOutputState): Record<string, string> {
  return Object.fromEntries(state.outputs.map((output) => [output.key, output.text]));
}

const reply = (id: string, text: string) => ({ type: "assistant", message: { id, content: [{ type: "text", text }] } });

describe("line assembly", () => {
  it("parses a line cut into three events once, when its last part arrives, with the first part's time", () => {
    const line = `${JSON.stringify(reply("a", "hello there"))}\n`;
    const events = [line.slice(0, 10), line.slice(10, 30), line.slice(30)].map((text, index) =>
      runtime_event("stdout", text, { timestamp: at(10 + index) }));
    const after_two = feed("claude", events.slice(0, 2));
    expect(after_two.outputs).toEqual([]);
    expect(pending_text(after_two)).toBe(line.slice(0, 30));

    const state = feed("claude", events);
    expect(state.outputs).toEqual([
      { key: "claude:a", text: "hello there", createdAt: at(10), streaming: false, kind: "message" },
    ]);
    expect(state.pendingPieces).toEqual([]);
  });

  it("gives the lines after the first in one event the event's own time", () => {
    const [first, second] = line_events([reply("a", "one"), reply("b", "two")]);
    const cut = first.text.length - 5;
    const state = feed("claude", [
      runtime_event("stdout", first.text.slice(0, cut), { timestamp: at(1) }),
      runtime_event("stdout", first.text.slice(cut) + second.text, { timestamp: at(2) }),
    ]);
    expect(state.outputs.map((output) => output.createdAt)).toEqual([at(1), at(2)]);
  });

  it("abandons an unfinished line when the next event is a whole JSON object of its own", () => {
    const cut_off = JSON.stringify(reply("a", "never finished")).slice(0, 25);
    const state = feed("claude", [
      runtime_event("stdout", cut_off, { timestamp: at(1) }),
      runtime_event("stdout", `${JSON.stringify(reply("b", "fresh"))}\n`, { timestamp: at(2) }),
    ]);
    expect(state.outputs).toEqual([{ key: "claude:b", text: "fresh", createdAt: at(2), streaming: false, kind: "message" }]);
  });

  it("keeps the abandonment rule when a chunk from the middle of a long line is itself a whole object", () => {
    // The native side cuts lines into chunks of at most 4,096 bytes. When a cut
    // falls exactly around a nested object, that chunk parses on its own and
    // the line's beginning is given up; the rest of the line then fails to
    // parse and is dropped. The rule stays, for lines cut between two turns.
    const nested = JSON.stringify({ type: "kimi.acp.update", update: { sessionUpdate: "plan" } });
    const padding = "x".repeat(4096 - 30);
    const line = `{"type":"assistant","pad":"${padding}","inner":${nested},"message":{"id":"a","content":[{"type":"text","text":"lost"}]}}\n`;
    const start = line.indexOf(nested);
    const chunks = [line.slice(0, start), nested, line.slice(start + nested.length)];
    expect(chunks.join("")).toBe(line);

    const state = feed("claude", chunks.map((text) => runtime_event("stdout", text)));
    expect(state.outputs).toEqual([]);
    expect(state.pendingPieces).toEqual([]);
    // With the nested object starting the chunk after a line feed, nothing is lost.
    const whole = feed("claude", [runtime_event("stdout", line)]);
    expect(texts(whole)).toEqual({ "claude:a": "lost" });
  });

  it("completes an unfinished line with an event that begins with a line feed", () => {
    const line = JSON.stringify(reply("a", "joined"));
    const state = feed("claude", [runtime_event("stdout", line.slice(0, -1)), runtime_event("stdout", "}\n")]);
    expect(texts(state)).toEqual({ "claude:a": "joined" });
    const after_feed = feed("claude", [runtime_event("stdout", line), runtime_event("stdout", `\n${line}\n`)]);
    expect(after_feed.outputs).toHaveLength(1);
  });

  it.each([
    { case: "plain text", text: "Loading model...\n", pending: "" },
    { case: "an unfinished object", text: '{"type":"assistant"', pending: '{"type":"assistant"' },
    { case: "an unfinished list", text: "  [1, 2", pending: "  [1, 2" },
    { case: "text that merely starts like JSON and ends the line", text: "{not json}\n", pending: "" },
  ])("keeps only what may still become JSON: $case", ({ text, pending }) => {
    const state = feed("claude", [runtime_event("stdout", text)]);
    expect(state.outputs).toEqual([]);
    expect(pending_text(state)).toBe(pending);
  });

  it("gives up an unfinished line longer than the limit", () => {
    const long = `{"text":"${"y".repeat(PENDING_LINE_LIMIT)}`;
    expect(pending_text(feed("claude", [runtime_event("stdout", long.slice(0, PENDING_LINE_LIMIT))]))).toHaveLength(
      PENDING_LINE_LIMIT,
    );
    const state = feed("claude", [runtime_event("stdout", long.slice(0, 1000)), runtime_event("stdout", long.slice(1000))]);
    expect(state.pendingPieces).toEqual([]);
    expect(state.pendingLength).toBe(0);
  });

  it("accumulates a generic member's stdout into one streaming output from its first event", () => {
    const state = feed("generic", [
      runtime_event("stdout", "partial ", { timestamp: at(1) }),
      runtime_event("stderr", "noise", { timestamp: at(2) }),
      runtime_event("stdout", "{not parsed}\nmore", { timestamp: at(3) }),
    ]);
    expect(state.outputs).toEqual([
      { key: "stdout", text: "partial {not parsed}\nmore", createdAt: at(1), streaming: true, kind: "message" },
    ]);
    expect(state.activity).toMatchObject({ phase: "responding", label: "Receiving runtime output", lastEventAt: at(3) });
    expect(feed("generic", [runtime_event("stdout", "x"), runtime_event("completed")]).outputs[0].streaming).toBe(false);
    // Blank pieces make no output until a piece that is not blank, which brings them along.
    const blank = [runtime_event("stdout", "\n ", { timestamp: at(1) }), runtime_event("stdout", "\t\n", { timestamp: at(2) })];
    expect(feed("generic", blank).outputs).toEqual([]);
    expect(feed("generic", [...blank, runtime_event("stdout", "x", { timestamp: at(3) })]).outputs).toEqual([
      { key: "stdout", text: "\n \t\nx", createdAt: at(1), streaming: true, kind: "message" },
    ]);
  });
});

describe("dispatch_output_line", () => {
  it("tells JSON from what is not JSON, whatever the JSON holds", () => {
    const state = new_output_state();
    expect(dispatch_output_line(state, "[1,2]", at(1), "claude")).toBe(true);
    expect(dispatch_output_line(state, "42", at(1), "claude")).toBe(true);
    expect(dispatch_output_line(state, "{oops", at(1), "claude")).toBe(false);
    expect(state.outputs).toEqual([]);
  });

  const id_256 = `a${"b".repeat(255)}`;
  it.each([
    { adapter: "codex", record: { type: "thread.started", thread_id: "thr_1" }, session: "thr_1" },
    { adapter: "claude", record: { type: "system", subtype: "init", session_id: "s-1" }, session: "s-1" },
    { adapter: "claude", record: { type: "result", session_id: "s_2", result: "" }, session: "s_2" },
    { adapter: "claude", record: { type: "system", subtype: "init", session_id: "sub", parent_tool_use_id: "tu" }, session: "old" },
    { adapter: "claude", record: { type: "system", subtype: "status", session_id: "other" }, session: "old" },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: "k1", resumed: false }, session: "k1" },
    { adapter: "pi", record: { type: "session", id: "p1", cwd: "/w" }, session: "p1" },
    { adapter: "pi", record: { type: "thread.started", thread_id: "codex-only" }, session: "old" },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: id_256 }, session: id_256 },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: `${id_256}c` }, session: "old" },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: "-flag" }, session: "old" },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: "a b" }, session: "old" },
    { adapter: "kimi", record: { type: "kimi.session", sessionId: 7 }, session: "old" },
  ] as const)("$adapter captures the session of $record.type only when it is well formed", ({ adapter, record, session }) => {
    const state = new_output_state();
    state.sessionId = "old";
    dispatch_output_line(state, JSON.stringify(record), at(1), adapter);
    expect(state.sessionId).toBe(session);
  });

  it.each(["codex", "claude", "kimi", "pi"] as const)("shows %s permission requests and answers as activity", (adapter) => {
    const state = new_output_state();
    const request = { type: "runtime.permission_requested", requestId: "q", toolCall: { title: "rm -rf\tbuild" }, options: [] };
    dispatch_output_line(state, JSON.stringify(request), at(1), adapter);
    expect(state.activity).toMatchObject({ phase: "waiting", label: "Waiting for tool permission", summary: "rm -rf build" });
    dispatch_output_line(state, '{"optionId":null,"requestId":"q","type":"runtime.permission_resolved"}', at(2), adapter);
    expect(state.activity).toEqual({ phase: "waiting", label: "Permission choice submitted; waiting for runtime" });
  });

  it("sets the start and the end of a turn from lifecycle events", () => {
    const state = feed("kimi", [
      runtime_event("started"),
      ...line_events([{ type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "hi" } } }]),
    ]);
    expect(state.outputs[0].streaming).toBe(true);
    const last = runtime_event("stopped", "", { timestamp: at(59) });
    parse_runtime_output(state, last, "kimi");
    expect(state.outputs[0].streaming).toBe(false);
    expect(state.activity.lastEventAt).toBe(at(59));
    expect(feed("pi", [runtime_event("started")]).activity).toMatchObject({ phase: "starting", label: "Runtime started" });
  });
});
