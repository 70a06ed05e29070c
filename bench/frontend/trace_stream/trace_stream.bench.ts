// A running run's trace while it streams: a Claude Code run of 6,000 events
// (replies, Write calls and their results, as the inspector benchmark streams)
// taking 25 new events per tick, four ticks a second at 100 events a second.
// One tick of trace_items_for_run on the grown task (the run grouped as its
// events come) against grouping the same events from scratch (baseline).
//
// Run: cd frontend && npm run bench -- trace_stream
import { bench, describe } from "vitest";
import { group_trace_items, trace_items_for_run } from "../../../frontend/src/trace";
import { append_events, type RuntimeEvent, type TaskRecord, type TaskRun } from "../../../frontend/src/state";

const STORED = 6_000;
const PER_TICK = 25;
const ITERATIONS = 20;
const TICKS = (ITERATIONS + 1) * 2;
const created = "2026-01-01T00:00:00.000Z";

function line(n: number): string {
  const id = `toolu_${n - (n % 3)}`;
  const record = n % 3 === 0
    ? { type: "assistant", message: { role: "assistant", content: [{ type: "text", text: `Step ${n}: compiled module ${n % 97}.` }] } }
    : n % 3 === 1
      ? { type: "assistant", message: { role: "assistant", content: [{ type: "tool_use", id, name: "Write", input: { file_path: `src/module-${n % 97}.ts` } }] } }
      : { type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: id, content: "written" }] } };
  return `${JSON.stringify(record)}\n`;
}

const event = (n: number): RuntimeEvent => ({
  id: `e${n}`, taskId: "t", runId: "r", memberId: "m", timestamp: new Date(Date.parse(created) + n * 10).toISOString(), kind: "stdout", text: line(n),
});

const runtime = { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude" as const, enabled: true, args: [], defaultModel: "" };
const run: TaskRun = {
  id: "r", createdAt: created, directory: "/w", workingDirectories: ["/w"], prompt: "p",
  members: [{ id: "m", name: "m", role: "Execution", runtimeId: "claude", modelId: "", model: "", status: "running", runtime }],
};
const task: TaskRecord = {
  id: "t", title: "t", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [], createdAt: created,
  messages: [], runs: [run], events: Array.from({ length: STORED }, (_, n) => event(n)),
};

// The task after each tick, each list the one before with the tick's events.
const ticks: TaskRecord[] = [];
for (let tick = 0, events = task.events; tick < TICKS; tick += 1) {
  events = append_events(events, Array.from({ length: PER_TICK }, (_, n) => event(events.length + n)));
  ticks.push({ ...task, events });
}
trace_items_for_run(task, run);
let next_live = 0;
let next_fresh = 0;
const options = { iterations: ITERATIONS, time: 0, warmupIterations: 1 };

describe(`a running run of ${STORED} events taking ${PER_TICK} per tick`, () => {
  bench("one tick, grouped as the events come", () => {
    trace_items_for_run(ticks[next_live++ % TICKS]!, run);
  }, options);
  bench("one tick from scratch (baseline)", () => {
    group_trace_items(ticks[next_fresh++ % TICKS]!);
  }, options);
});
