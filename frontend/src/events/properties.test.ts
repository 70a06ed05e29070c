// @vitest-environment node
// Properties of output parsing and event application over generated streams.

import fc from "fast-check";
import { describe, expect, it, vi } from "vitest";
import {
  deep_freeze, type MemberRunStatus, type TaskRecord, type RuntimeAdapter, type RuntimeEvent, type RuntimeEventKind, type WorkspaceSnapshot,
} from "../state";
import { apply_runtime_event, apply_runtime_events, merge_trace_events } from "./apply_event";
import { build_member_output_state, HistoryOutputBuilder, member_output_state } from "./member_output";
import { new_output_state, type MemberOutputState } from "../output/output_state";
import { dispatch_output_line, parse_runtime_output } from "./parse_output";
import { reconcile_active_turns, type LiveTurn } from "./reconcile";
import { at, cut_utf8, messages_rebuilt_from_scratch, run_member, task_record, task_run, workspace } from "../test-support/event_fixtures";

// Many generated cases per property: generous time on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

const text = fc.string({ unit: "grapheme", maxLength: 40 });
const id = fc.constantFrom("a", "b", "c");
const index = fc.integer({ min: 0, max: 2 });

// Records of each adapter as the native side writes them, with their texts varied.
const RECORDS: Record<Exclude<RuntimeAdapter, "generic">, fc.Arbitrary<object>> = {
  claude: fc.oneof(
    fc.record({ type: fc.constant("system"), subtype: fc.constant("init"), session_id: fc.constantFrom("s1", "s2", "-bad") }),
    id.map((message) => ({ type: "stream_event", event: { type: "message_start", message: { id: message } } })),
    fc.tuple(index, fc.constantFrom("text", "thinking", "tool_use")).map(([i, type]) =>
      ({ type: "stream_event", event: { type: "content_block_start", index: i, content_block: { type, text: "", thinking: "", name: "Read" } } })),
    fc.tuple(index, text).map(([i, delta]) =>
      ({ type: "stream_event", event: { type: "content_block_delta", index: i, delta: { type: "text_delta", text: delta } } })),
    fc.tuple(index, text).map(([i, delta]) =>
      ({ type: "stream_event", event: { type: "content_block_delta", index: i, delta: { type: "thinking_delta", thinking: delta } } })),
    fc.constant({ type: "stream_event", event: { type: "message_stop" } }),
    fc.tuple(id, text).map(([message, reply]) => ({ type: "assistant", message: { id: message, content: [{ type: "text", text: reply }] } })),
    fc.tuple(id, text).map(([uuid, result]) => ({ type: "result", uuid, result, session_id: "s1" })),
  ),
  codex: fc.oneof(
    fc.constantFrom("th", "other").map((thread) => ({ type: "thread.started", thread_id: thread })),
    fc.tuple(fc.constantFrom("th", "other"), fc.constantFrom("t1", "t2"), id, text).map(([threadId, turnId, itemId, delta]) =>
      ({ method: "item/agentMessage/delta", params: { threadId, turnId, itemId, delta } })),
    fc.tuple(id, index, text).map(([itemId, summaryIndex, delta]) =>
      ({ method: "item/reasoning/summaryTextDelta", params: { threadId: "th", turnId: "t1", itemId, summaryIndex, delta } })),
    fc.tuple(fc.constantFrom("item.started", "item.completed"), id, text).map(([type, itemId, reply]) =>
      ({ type, threadId: "th", turnId: "t1", item: { id: itemId, type: "agent_message", text: reply } })),
    fc.tuple(id, fc.array(text, { maxLength: 2 })).map(([itemId, summary]) =>
      ({ type: "codex.app_server.item", eventType: "item.completed", threadId: "th", turnId: "t1", item: { id: itemId, type: "reasoning", summary } })),
    fc.constantFrom("completed", "failed").map((status) => ({ type: "codex.app_server.turn_completed", status })),
  ),
  kimi: fc.oneof(
    fc.constantFrom("k1", "k2").map((sessionId) => ({ type: "kimi.session", sessionId, resumed: false })),
    text.map((chunk) => ({ type: "kimi.acp.update", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: chunk } } })),
    fc.constantFrom("in_progress", "completed").map((status) => ({ type: "kimi.acp.update", update: { sessionUpdate: "tool_call_update", status, title: "t" } })),
    fc.constant({ type: "kimi.prompt_completed", stopReason: "end_turn" }),
    fc.constant({ type: "runtime.permission_requested", requestId: "q", toolCall: { title: "Write" }, options: [] }),
  ),
  pi: fc.oneof(
    fc.constantFrom("p1", "p2").map((session) => ({ type: "session", id: session, cwd: "/w" })),
    fc.constant({ type: "message_start", message: { role: "assistant" } }),
    fc.tuple(index, fc.constantFrom("text_delta", "thinking_delta"), text).map(([contentIndex, type, delta]) =>
      ({ type: "message_update", assistantMessageEvent: { type, contentIndex, delta } })),
    fc.array(fc.tuple(fc.constantFrom("text", "thinking"), text), { maxLength: 2 }).map((blocks) => ({
      type: "message_end",
      message: { role: "assistant", stopReason: "stop", content: blocks.map(([type, body]) => ({ type, text: body, thinking: body })) },
    })),
    fc.constant({ type: "agent_end" }),
  ),
};
const ADAPTERS = Object.keys(RECORDS) as (keyof typeof RECORDS)[];

function stdout(texts: readonly string[]): RuntimeEvent[] {
  return texts.map((body, n) => ({ id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: at(1), kind: "stdout", text: body }));
}

function feed(adapter: RuntimeAdapter, events: readonly RuntimeEvent[]): MemberOutputState {
  const state = new_output_state();
  for (const event of events) parse_runtime_output(state, event, adapter);
  return state;
}

function parses_as_object(body: string): boolean {
  try {
    const value: unknown = JSON.parse(body);
    return typeof value === "object" && value !== null && !Array.isArray(value);
  } catch {
    return false;
  }
}

// True when a chunk that starts inside a line is itself a whole JSON object:
// the one case in which the chunking changes what is parsed, by design.
function chunk_restarts_line(chunks: readonly string[]): boolean {
  let inside_line = false;
  for (const chunk of chunks) {
    if (inside_line && !chunk.startsWith("\n") && parses_as_object(chunk)) return true;
    const last_feed = chunk.lastIndexOf("\n");
    const tail = last_feed < 0 ? chunk : chunk.slice(last_feed + 1);
    inside_line = last_feed < 0 ? inside_line || tail !== "" : tail !== "";
  }
  return false;
}

describe("output parsing properties", () => {
  it.each(ADAPTERS)("%s: re-chunking the same lines at UTF-8 boundaries gives the same outputs", (adapter) => {
    fc.assert(fc.property(
      fc.array(RECORDS[adapter], { maxLength: 12 }),
      fc.array(fc.integer({ min: 1, max: 4096 }), { minLength: 1, maxLength: 8 }),
      fc.boolean(),
      (records, sizes, small) => {
        const lines = records.map((record) => `${JSON.stringify(record)}\n`);
        const chunks = cut_utf8(lines.join(""), small ? sizes.map((size) => 1 + (size % 48)) : sizes);
        fc.pre(!chunk_restarts_line(chunks));
        const whole = feed(adapter, stdout(lines));
        const cut = feed(adapter, stdout(chunks));
        expect(cut.outputs).toEqual(whole.outputs);
        expect(cut.sessionId).toBe(whole.sessionId);
        expect(cut.activity).toEqual(whole.activity);
      },
    ), { numRuns: 150 });
  });

  const hostile = fc.oneof(
    fc.string({ unit: "binary", maxLength: 200 }),
    fc.jsonValue().map((value) => JSON.stringify(value)),
    fc.tuple(fc.constantFrom(
      "stream_event", "assistant", "user", "result", "thread.started", "item.started", "item.completed", "codex.app_server.item",
      "codex.app_server.turn_completed", "kimi.acp.update", "kimi.session", "message_start", "message_update", "message_end",
      "session", "runtime.permission_requested", "tool_execution_end",
    ), fc.dictionary(fc.constantFrom("event", "message", "item", "update", "params", "delta", "content", "toolCall", "assistantMessageEvent", "index", "eventType", "method"), fc.jsonValue()))
      .map(([type, fields]) => JSON.stringify({ ...fields, type })),
    fc.integer({ min: 1, max: 1000 }).map((depth) => `${"[".repeat(depth)}${"]".repeat(depth)}`),
    fc.integer({ min: 1, max: 1000 }).map((depth) => `{"type":"result","result":${'{"a":'.repeat(depth)}1${"}".repeat(depth)}}`),
  );

  it("no parser throws on arbitrary text, arbitrary JSON or deeply nested input", () => {
    fc.assert(fc.property(fc.array(hostile, { maxLength: 6 }), fc.boolean(), (lines, joined) => {
      for (const adapter of [...ADAPTERS, "generic"] as const) {
        expect(() => feed(adapter, stdout(joined ? [lines.join("\n")] : lines))).not.toThrow();
        for (const line of lines) expect(() => dispatch_output_line(new_output_state(), line, at(1), adapter)).not.toThrow();
      }
    }), { numRuns: 100 });
  });

  it.each([...ADAPTERS, "generic"] as const)("%s takes input nested 100,000 deep without throwing", (adapter) => {
    const depth = 100_000;
    const lines = [`${"[".repeat(depth)}${"]".repeat(depth)}`, `{"type":"message_end","message":${'{"a":'.repeat(depth)}1${"}".repeat(depth)}}`];
    expect(() => feed(adapter, stdout(lines.map((line) => `${line}\n`)))).not.toThrow();
  });
});

// A workspace of two runs with members of several adapters, and events for
// them (and for members that do not exist), with ids that may repeat.
const MEMBERS: readonly (readonly [string, string, RuntimeAdapter])[] = [
  ["r1", "m1", "claude"], ["r1", "m2", "codex"], ["r2", "m1", "pi"], ["r2", "m3", "kimi"], ["r2", "m4", "generic"],
];

function two_run_workspace(statuses: readonly MemberRunStatus[]): WorkspaceSnapshot {
  const member = (index: number) => run_member(MEMBERS[index][1], MEMBERS[index][2], statuses[index]);
  return workspace([
    task_record("t", [task_run("r1", [member(0), member(1)]), task_run("r2", [member(2), member(3), member(4)])]),
    task_record("other", []),
  ]);
}

const member_index = fc.integer({ min: 0, max: MEMBERS.length });
const event_arbitrary: fc.Arbitrary<RuntimeEvent> = fc.tuple(
  member_index, fc.integer({ min: 0, max: 40 }), fc.integer({ min: 0, max: 59 }),
  fc.constantFrom<RuntimeEventKind>("stdout", "stdout", "stdout", "stdout", "started", "stderr", "completed", "failed", "stopped"),
  fc.oneof(...ADAPTERS.map((adapter) => RECORDS[adapter])), fc.boolean(),
).map(([member, n, second, kind, record, cut]) => {
  const [runId, memberId] = MEMBERS[member] ?? ["r1", "nobody"];
  const line = `${JSON.stringify(record)}\n`;
  return deep_freeze({
    id: `e${n}`, taskId: "t", runId, memberId, timestamp: at(second), kind,
    text: kind === "stdout" ? (cut ? line.slice(0, Math.ceil(line.length / 2)) : line) : "",
  });
});
const statuses = fc.array(fc.constantFrom<MemberRunStatus>("running", "running", "completed", "interrupted", "stopped"), {
  minLength: MEMBERS.length, maxLength: MEMBERS.length,
});
const live_turns = fc.subarray(MEMBERS.map(([runId, memberId]): LiveTurn => ({ runId, memberId, stopping: false })));

function summary(snapshot: WorkspaceSnapshot) {
  const task = snapshot.tasks[0];
  return {
    members: task.runs.flatMap((run) => run.members.map((member) => [run.id, member.id, member.status, member.sessionId])),
    derived: task.messages.map((message) => JSON.stringify(message)).sort(),
    events: task.events.map((event) => event.id),
  };
}

describe("event application properties", () => {
  it("applying events one by one, then reconciling, agrees with merging them, then reconciling", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 30 }), live_turns, (start, events, live) => {
      const snapshot = two_run_workspace(start);
      const one_by_one = reconcile_active_turns(events.reduce(apply_runtime_event, snapshot), live);
      const merged = reconcile_active_turns(merge_trace_events(snapshot, events), live);
      expect(summary(one_by_one)).toEqual(summary(merged));
    }), { numRuns: 200 });
  });

  it("the state advanced event by event equals a full rebuild, and later events never change an earlier state", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 30 }), (start, events) => {
      const tasks: TaskRecord[] = [];
      let snapshot = two_run_workspace(start);
      const check = (task: TaskRecord) => {
        for (const run of task.runs) {
          for (const member of run.members) {
            expect(member_output_state(task, run, member)).toEqual(build_member_output_state(task.events, run, member));
          }
        }
      };
      for (const event of events) {
        snapshot = apply_runtime_event(snapshot, event);
        tasks.push(snapshot.tasks[0]);
        check(snapshot.tasks[0]);
      }
      tasks.forEach(check);
    }), { numRuns: 100 });
  });

  it("each event's messages equal the member's messages rebuilt over the whole list", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 30 }), (start, events) => {
      let snapshot = two_run_workspace(start);
      for (const event of events) {
        const before = snapshot.tasks[0];
        snapshot = apply_runtime_event(snapshot, event);
        expect(snapshot.tasks[0].messages).toEqual(messages_rebuilt_from_scratch(before, snapshot.tasks[0], event));
      }
    }), { numRuns: 150 });
  });

  it("a stream applied in batches equals it applied event by event, and leaves each earlier workspace as it was, to go on from", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 30 }), fc.array(fc.nat(), { maxLength: 4 }), (start, events, cuts) => {
      const snapshot = two_run_workspace(start);
      let batched = snapshot;
      const seen: [WorkspaceSnapshot, string, number][] = [];
      let from = 0;
      for (const cut of [...cuts.map((n) => n % (events.length + 1)).sort((a, b) => a - b), events.length]) {
        batched = apply_runtime_events(batched, events.slice(from, Math.max(from, cut)));
        from = Math.max(from, cut);
        seen.push([batched, JSON.stringify(batched), from]);
      }
      const whole = events.reduce(apply_runtime_event, snapshot);
      expect(batched).toEqual(whole);
      // What a batch keeps for the lists it made (their members' output
      // states, what their messages were derived from) is that of the very
      // workspace it gave: one it gave earlier goes on from there as any other.
      for (const [each, text, applied] of seen) {
        expect(JSON.stringify(each)).toBe(text);
        expect(apply_runtime_events(each, events.slice(applied))).toEqual(whole);
      }
    }), { numRuns: 150 });
  });

  it("states built page by page while a history arrives equal a full rebuild, and only for the list fed", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 30 }), fc.array(fc.nat(), { maxLength: 4 }), (start, events, cuts) => {
      const task = two_run_workspace(start).tasks[0];
      const builder = new HistoryOutputBuilder(task);
      let from = 0;
      for (const cut of [...cuts.map((n) => n % (events.length + 1)).sort((a, b) => a - b), events.length]) {
        builder.feed(events.slice(from, Math.max(from, cut)));
        from = Math.max(from, cut);
      }
      const other = { ...task, events: events.slice(0, -1) };
      builder.seed(other);
      const loaded = { ...task, events: [...events] };
      builder.seed(loaded);
      for (const run of task.runs) {
        for (const member of run.members) {
          expect(member_output_state(loaded, run, member)).toEqual(build_member_output_state(events, run, member));
          expect(member_output_state(other, run, member)).toEqual(build_member_output_state(other.events, run, member));
        }
      }
    }), { numRuns: 100 });
  });

  it("unchanged inputs come back as the very same records", () => {
    fc.assert(fc.property(statuses, fc.array(event_arbitrary, { maxLength: 20 }), live_turns, (start, events, live) => {
      const snapshot = reconcile_active_turns(events.reduce(apply_runtime_event, two_run_workspace(start)), live);
      expect(reconcile_active_turns(snapshot, live)).toBe(snapshot);
      expect(merge_trace_events(snapshot, events)).toBe(snapshot);
      for (const event of events) expect(apply_runtime_event(snapshot, event)).toBe(snapshot);
      const next = apply_runtime_event(snapshot, { ...events[0] ?? { taskId: "t", runId: "r1", memberId: "m1", timestamp: at(1), kind: "stderr", text: "" }, id: "fresh" });
      expect(next.tasks[1]).toBe(snapshot.tasks[1]);
      expect(next.settings).toBe(snapshot.settings);
    }), { numRuns: 100 });
  });
});
