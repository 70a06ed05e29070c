// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { run_member, runtime_event, task_record, task_run } from "../test-support/event_fixtures";
import {
  deep_freeze, MEMBER_RUN_STATUSES, type MemberRunStatus, type RuntimeAdapter, type RuntimeEvent, type TaskRecord,
} from "../state";
import { trace_items_for_run } from "./cache";
import { build_trace_entries } from "./entries";
import { group_trace_items } from "./group";
import { cut_utf8 } from "../test-support/event_fixtures";
import type { TraceItem } from "../output/trace_types";

const ADAPTERS = ["codex", "claude", "kimi", "pi", "generic"] as const;
const TIME = "2026-01-01T00:00:00.000Z";

function task_of(events: readonly RuntimeEvent[], status: MemberRunStatus): TaskRecord {
  const members = ADAPTERS.map((adapter) => run_member(adapter, adapter, status));
  return deep_freeze(task_record("t", [task_run("r", members)], { events }));
}

const text = fc.string({ unit: "binary", maxLength: 12 });
const small_id = fc.constantFrom("a", "b", "c");
const index = fc.integer({ min: 0, max: 2 });

// Records shaped like each adapter's lines, so that grouping has something to
// fold; arbitrary objects besides.
const records: Record<RuntimeAdapter, fc.Arbitrary<unknown>> = {
  codex: fc.oneof(
    fc.record({ method: fc.constant("item/agentMessage/delta"), params: fc.record({ threadId: small_id, turnId: small_id, itemId: small_id, delta: text }) }),
    fc.record({ method: fc.constantFrom("item/reasoning/summaryTextDelta", "item/reasoning/summaryPartAdded"), params: fc.record({ itemId: small_id, summaryIndex: index, delta: text }) }),
    fc.record({ type: fc.constantFrom("item.started", "item.completed", "item.failed"), item: fc.record({ id: small_id, type: fc.constantFrom("command_execution", "web_search", "agent_message", "file_change"), text, command: text }) }),
    fc.record({ type: fc.constant("codex.app_server.turn_completed"), turnId: small_id, status: fc.constantFrom("completed", "failed", "interrupted") }),
  ),
  claude: fc.oneof(
    fc.record({ type: fc.constant("stream_event"), event: fc.oneof(
      fc.record({ type: fc.constant("message_start"), message: fc.record({ id: small_id }) }),
      fc.record({ type: fc.constant("content_block_start"), index, content_block: fc.oneof(
        fc.record({ type: fc.constantFrom("text", "thinking"), text }),
        fc.record({ type: fc.constant("tool_use"), id: small_id, name: fc.constantFrom("Bash", "WebSearch", "Edit"), input: fc.constant({}) }),
      ) }),
      fc.record({ type: fc.constant("content_block_delta"), index, delta: fc.oneof(
        fc.record({ type: fc.constant("text_delta"), text }),
        fc.record({ type: fc.constant("input_json_delta"), partial_json: fc.constantFrom('{"command"', ':"ls"}', "") }),
      ) }),
      fc.record({ type: fc.constantFrom("content_block_stop", "message_stop"), index }),
    ) }),
    fc.record({ type: fc.constantFrom("assistant", "user"), parent_tool_use_id: fc.option(small_id, { nil: undefined }), message: fc.record({ id: small_id, content: fc.array(fc.oneof(
      fc.record({ type: fc.constant("text"), text }),
      fc.record({ type: fc.constant("tool_use"), id: small_id, name: text, input: fc.object() }),
      fc.record({ type: fc.constant("tool_result"), tool_use_id: small_id, content: text, is_error: fc.boolean() }),
    ), { maxLength: 3 }) }) }),
    fc.record({ type: fc.constant("result"), subtype: fc.constantFrom("success", "error_during_execution"), result: text }),
  ),
  kimi: fc.oneof(
    fc.record({ type: fc.constant("kimi.acp.update"), update: fc.oneof(
      fc.record({ sessionUpdate: fc.constant("agent_message_chunk"), content: fc.record({ type: fc.constant("text"), text }) }),
      fc.record({ sessionUpdate: fc.constantFrom("tool_call", "tool_call_update"), toolCallId: small_id, kind: fc.constantFrom("search", "execute"), status: fc.constantFrom("pending", "completed", "failed"), rawInput: fc.object() }),
    ) }),
    fc.record({ type: fc.constant("kimi.prompt_completed"), stopReason: fc.constantFrom("end_turn", "cancelled") }),
  ),
  pi: fc.oneof(
    fc.record({ type: fc.constant("message_start"), message: fc.constant({ role: "assistant" }) }),
    fc.record({ type: fc.constant("message_update"), message: fc.constant({ role: "assistant" }), assistantMessageEvent: fc.record({ type: fc.constantFrom("text_delta", "thinking_delta"), contentIndex: index, delta: text }) }),
    fc.record({ type: fc.constant("message_end"), message: fc.record({ role: fc.constant("assistant"), stopReason: fc.constantFrom("stop", "error", "length"), content: fc.array(fc.record({ type: fc.constant("text"), text }), { maxLength: 2 }) }) }),
    fc.record({ type: fc.constantFrom("tool_execution_start", "tool_execution_update", "tool_execution_end"), toolCallId: small_id, toolName: fc.constantFrom("bash", "web_fetch"), args: fc.object(), isError: fc.boolean() }),
  ),
  generic: fc.object(),
};

interface Line {
  readonly member: RuntimeAdapter;
  readonly text: string;
}

const line = fc.constantFrom(...ADAPTERS).chain((member) =>
  fc.oneof({ weight: 4, arbitrary: records[member] }, { weight: 1, arbitrary: fc.object() })
    .map((record): Line => ({ member, text: `${JSON.stringify(record)}\n` })));

// A long line now and then, so chunks fall inside records.
const long_line = fc.constantFrom("codex", "claude", "kimi", "pi").chain((member) =>
  fc.string({ unit: "grapheme", minLength: 2000, maxLength: 6000 }).map((padding): Line =>
    ({ member, text: `${JSON.stringify({ type: "runtime.capabilities", padding })}\n` })));

const lines = fc.array(fc.oneof({ weight: 6, arbitrary: line }, { weight: 1, arbitrary: long_line }), { maxLength: 25 });
const chunk_sizes = fc.array(fc.integer({ min: 1, max: 4096 }), { minLength: 1, maxLength: 8 });

// One line's events as the adapter cuts it, at the sizes given; a generic
// member gets one event per line.
function events_of(all: readonly Line[], sizes: readonly number[] | undefined): RuntimeEvent[] {
  return all.flatMap(({ member, text: line_text }) => {
    const chunks = member === "generic" || sizes === undefined ? [line_text] : cut_utf8(line_text, sizes);
    return chunks.map((chunk) => runtime_event("stdout", chunk, { memberId: member, timestamp: TIME }));
  });
}

// Entries and items without what names the events they came from.
function without_ids(value: unknown): unknown {
  return JSON.parse(JSON.stringify(value, (key, field: unknown) =>
    key === "sourceIds" || (key === "id" && typeof field === "string" && field.startsWith("trace:")) ? undefined : field));
}

describe("trace properties", () => {
  it("gives the same entries and items however the lines were cut", () => {
    fc.assert(fc.property(lines, chunk_sizes, fc.constantFrom(...MEMBER_RUN_STATUSES), (all, sizes, status) => {
      const whole = task_of(events_of(all, undefined), status);
      const cut = task_of(events_of(all, sizes), status);
      expect(without_ids(build_trace_entries(cut))).toEqual(without_ids(build_trace_entries(whole)));
      expect(without_ids(group_trace_items(cut))).toEqual(without_ids(group_trace_items(whole)));
    }), { numRuns: 150 });
  }, 60_000);

  it("names every event in some entry, and each event once in an item", () => {
    fc.assert(fc.property(lines, chunk_sizes, fc.constantFrom(...MEMBER_RUN_STATUSES), (all, sizes, status) => {
      const task = task_of(events_of(all, sizes), status);
      const named = new Set(build_trace_entries(task).flatMap((entry) => entry.sourceIds));
      expect([...named].sort()).toEqual(task.events.map((event) => event.id).sort());
      for (const item of group_trace_items(task)) expect(new Set(item.sourceIds).size).toBe(item.sourceIds.length);
    }), { numRuns: 100 });
  }, 60_000);

  it("never throws on arbitrary text or arbitrary JSON", () => {
    const event = fc.record({
      kind: fc.constantFrom("started", "stdout", "stdout", "stdout", "stderr", "completed", "failed", "stopped"),
      text: fc.oneof(fc.string({ unit: "binary" }), fc.json()), member: fc.constantFrom(...ADAPTERS, "missing"),
    });
    fc.assert(fc.property(fc.array(event, { maxLength: 20 }), fc.constantFrom(...MEMBER_RUN_STATUSES), (specs, status) => {
      const events = specs.map(({ kind, text: event_text, member }) => runtime_event(kind, event_text, { memberId: member }));
      const task = task_of(events, status);
      expect(() => build_trace_entries(task)).not.toThrow();
      expect(() => group_trace_items(task)).not.toThrow();
    }), { numRuns: 100 });
  }, 60_000);

  it("never throws on deep nesting", () => {
    const depth = 20_000;
    const texts = [
      `${"[".repeat(depth)}${"]".repeat(depth)}\n`, `${'{"a":'.repeat(depth)}1${"}".repeat(depth)}\n`,
      `${'{"type":"assistant","message":{"content":'.repeat(depth)}1${"}}".repeat(depth)}\n`,
    ];
    const events = ADAPTERS.flatMap((member) => texts.map((deep) => runtime_event("stdout", deep, { memberId: member })));
    const task = task_of(events, "completed");
    expect(() => group_trace_items(task)).not.toThrow();
  }, 60_000);

  it("groups each run of a task alone as the whole task would, and leaves finished runs alone while the next one streams", () => {
    const statuses = fc.array(fc.constantFrom(...MEMBER_RUN_STATUSES), { minLength: 1, maxLength: 3 });
    fc.assert(fc.property(fc.array(lines, { minLength: 1, maxLength: 3 }), statuses, (per_run, status_of) => {
      const runs = per_run.map((_, run) => task_run(`r${run}`, ADAPTERS.map((adapter) => run_member(adapter, adapter, status_of[run % status_of.length]))));
      const events = per_run.flatMap((all, run) => events_of(all, [4096]).map((event) => ({ ...event, runId: `r${run}` })));
      const task = deep_freeze(task_record("t", runs, { events }));
      const items = trace_items_for_run(task);
      expect(items).toEqual(group_trace_items(task));
      for (const run of runs) expect(trace_items_for_run(task, run)).toEqual(items.filter((item) => item.runId === run.id));
      // One more event of the last run: the items of the runs before it are the very same objects.
      const last = runs.at(-1)!;
      const grown = { ...task, events: [...events, { ...runtime_event("stdout", "{}\n", { memberId: "generic" }), runId: last.id }] };
      for (const run of runs.slice(0, -1)) expect(trace_items_for_run(grown, run)).toBe(trace_items_for_run(task, run));
    }), { numRuns: 60 });
  }, 60_000);

  it("keeps the cached items while nothing changes and rebuilds them after any event", () => {
    fc.assert(fc.property(lines, line, (all, next) => {
      const task = task_of(events_of(all, [4096]), "running");
      const items: readonly TraceItem[] = trace_items_for_run(task);
      expect(trace_items_for_run({ ...task })).toBe(items);
      const grown = { ...task, events: [...task.events, ...events_of([next], undefined)] };
      expect(trace_items_for_run(grown)).not.toBe(items);
    }), { numRuns: 30 });
  });
});
