// The runtime-event hot paths, measured the same way in Node and in the
// product's engine (WebKitGTK): nothing here needs more than
// `performance.now()`.
//
// Live event: a Claude Code task of 20,000 events and 500 replies takes 5,000
// more text deltas through `apply_runtime_event`, one at a time; the floor in
// the same run is what any append costs at least, copying the event list and
// parsing the line once. Aim: median at most 0.3 ms and p95 at most 2 ms.
//
// Long line: one 4 MiB line in 1,024 events of 4,096 bytes, applied one by one
// and rebuilt in full from the events; each against one JSON.parse of the
// whole line. Aim: each at most 100 ms.
//
// Long history: 4,000 Claude Code or Pi turns rebuilt from their events,
// against parsing their lines once.

import { apply_runtime_event, build_member_output_state, merge_trace_events, reconcile_active_turns } from "../../../frontend/src/events";
import type { RunMember, RuntimeEvent, WorkspaceSnapshot } from "../../../frontend/src/state";

const TASK = "task-bench";
const RUN = "run-bench";
const MEMBER = "member-bench";

export interface Timing {
  readonly median_ms: number;
  readonly p95_ms: number;
  readonly max_ms: number;
}

export interface RuntimeEventReport {
  readonly live_event: Timing;
  readonly live_floor: Timing;
  readonly long_line_one_by_one_ms: number;
  readonly long_line_rebuild_ms: number;
  readonly long_line_parse_ms: number;
  readonly long_history_claude_ms: number;
  readonly long_history_claude_floor_ms: number;
  readonly long_history_pi_ms: number;
  readonly long_history_pi_floor_ms: number;
}

function timing(samples: number[]): Timing {
  const sorted = samples.slice().sort((a, b) => a - b);
  const at = (fraction: number) => sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
  return { median_ms: at(0.5), p95_ms: at(0.95), max_ms: sorted[sorted.length - 1] };
}

const member: RunMember = {
  id: MEMBER, name: "Claude Code", role: "Execution", runtimeId: "claude", modelId: "", model: "", status: "running",
  runtime: { id: "claude", name: "Claude Code", executable: "claude", adapter: "claude", enabled: true, args: [], defaultModel: "" },
};

function workspace(events: readonly RuntimeEvent[], who: RunMember = member): WorkspaceSnapshot {
  const empty: WorkspaceSnapshot = {
    version: 2, goals: [], agents: [], settings: { runtimes: [], models: [] },
    tasks: [{
      id: TASK, title: "Benchmark", directory: "/w", workingDirectories: ["/w"], mode: "solo", members: [who],
      createdAt: "2026-01-01T00:00:00.000Z", messages: [], events: [],
      runs: [{ id: RUN, createdAt: "2026-01-01T00:00:00.000Z", directory: "/w", workingDirectories: ["/w"], prompt: "p", members: [who] }],
    }],
  };
  // Loaded the way a reload loads it: merged from the trace, then reconciled.
  return reconcile_active_turns(merge_trace_events(empty, events), [{ runId: RUN, memberId: MEMBER, stopping: false }]);
}

let serial = 0;
function stdout(text: string): RuntimeEvent {
  serial += 1;
  const time = new Date(Date.UTC(2026, 0, 1) + serial * 10).toISOString();
  return { id: `e${serial}`, taskId: TASK, runId: RUN, memberId: MEMBER, timestamp: time, kind: "stdout", text };
}

const line = (record: object) => `${JSON.stringify(record)}\n`;
const stream = (event: object) => line({ type: "stream_event", event, session_id: "bench-session", parent_tool_use_id: null });
const delta = (text: string) => stream({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text } });

// One streamed reply: its start, its block, deltas, its end and the whole
// message: 40 events.
function reply(index: number): RuntimeEvent[] {
  const words = Array.from({ length: 35 }, (_, word) => `word${word} of reply ${index}, `);
  return [
    stdout(stream({ type: "message_start", message: { id: `msg_${index}` } })),
    stdout(stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } })),
    ...words.map((word) => stdout(delta(word))),
    stdout(stream({ type: "message_stop" })),
    stdout(line({ type: "assistant", message: { id: `msg_${index}`, content: [{ type: "text", text: words.join("") }] } })),
  ];
}

export function measure_live_events(): { live_event: Timing; live_floor: Timing } {
  const history = Array.from({ length: 500 }, (_, index) => reply(index)).flat();
  let snapshot = workspace(history);
  const opening = [
    stdout(stream({ type: "message_start", message: { id: "msg_live" } })),
    stdout(stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } })),
  ];
  snapshot = opening.reduce(apply_runtime_event, snapshot);

  const deltas = Array.from({ length: 5000 }, (_, index) => stdout(delta(`token ${index} `)));
  const applied: number[] = [];
  for (const event of deltas) {
    const start = performance.now();
    snapshot = apply_runtime_event(snapshot, event);
    applied.push(performance.now() - start);
  }

  // The floor: the same appends as plain list copies and one parse per line.
  let list: readonly RuntimeEvent[] = snapshot.tasks[0].events.slice(0, history.length + opening.length);
  const floor: number[] = [];
  let sink = 0;
  for (const event of deltas) {
    const start = performance.now();
    const next = list.slice();
    next.push({ ...event });
    sink += (JSON.parse(event.text) as { type: string }).type.length;
    list = next;
    floor.push(performance.now() - start);
  }
  if (sink === 0 || snapshot.tasks[0].messages.length !== 501) throw new Error("the benchmark did not run as designed");
  return { live_event: timing(applied), live_floor: timing(floor) };
}

const LONG_LINE_BYTES = 4 * 1024 * 1024;
const CHUNK_BYTES = 4096;

export function measure_long_line(): { one_by_one_ms: number; rebuild_ms: number; parse_ms: number } {
  const frame = line({ type: "assistant", message: { id: "msg_long", content: [{ type: "text", text: "" }] } });
  const text = "x".repeat(LONG_LINE_BYTES - frame.length);
  const whole = line({ type: "assistant", message: { id: "msg_long", content: [{ type: "text", text }] } });
  const chunks: RuntimeEvent[] = [];
  for (let at = 0; at < whole.length; at += CHUNK_BYTES) chunks.push(stdout(whole.slice(at, at + CHUNK_BYTES)));
  if (whole.length !== LONG_LINE_BYTES || chunks.length !== 1024) throw new Error("the long line is not 4 MiB in 1,024 events");

  let snapshot = workspace([]);
  let start = performance.now();
  for (const chunk of chunks) snapshot = apply_runtime_event(snapshot, chunk);
  const one_by_one_ms = performance.now() - start;

  const task = snapshot.tasks[0];
  start = performance.now();
  const rebuilt = build_member_output_state(task.events, task.runs[0], task.runs[0].members[0]);
  const rebuild_ms = performance.now() - start;

  start = performance.now();
  const parsed = JSON.parse(whole) as { type: string };
  const parse_ms = performance.now() - start;
  if (rebuilt.outputs[0]?.text.length !== text.length || task.messages.length !== 1 || parsed.type !== "assistant") {
    throw new Error("the long line did not come out whole");
  }
  return { one_by_one_ms, rebuild_ms, parse_ms };
}

const LONG_HISTORY_TURNS = 4000;

// Rebuilding one member's output from a long history against parsing each of
// its lines once: Claude Code turns of a reply and a final result repeating
// it, and Pi messages streamed in three deltas then ended. A cost that grows
// with the history for every turn shows as a ratio growing with the turns.
export function measure_long_histories(): { claude_ms: number; pi_ms: number; claude_floor_ms: number; pi_floor_ms: number } {
  const claude: RuntimeEvent[] = [];
  const pi: RuntimeEvent[] = [];
  for (let turn = 0; turn < LONG_HISTORY_TURNS; turn += 1) {
    const text = `Reply ${turn}: ${"words ".repeat(40)}`;
    claude.push(stdout(line({ type: "assistant", message: { id: `msg_${turn}`, content: [{ type: "text", text }] } })));
    claude.push(stdout(line({ type: "result", uuid: `u${turn}`, result: text, is_error: false })));
    pi.push(stdout(line({ type: "message_start", message: { role: "assistant" } })));
    for (const part of [text.slice(0, 80), text.slice(80, 160), text.slice(160)]) {
      pi.push(stdout(line({ type: "message_update", assistantMessageEvent: { type: "text_delta", contentIndex: 0, delta: part } })));
    }
    pi.push(stdout(line({ type: "message_end", message: { role: "assistant", stopReason: "stop", content: [{ type: "text", text }] } })));
  }
  const run = workspace([]).tasks[0].runs[0];
  const pi_member: RunMember = { ...member, runtime: { ...member.runtime, adapter: "pi" } };
  const rebuild = (events: RuntimeEvent[], who: RunMember) => {
    const start = performance.now();
    const state = build_member_output_state(events, run, who);
    if (state.outputs.length !== LONG_HISTORY_TURNS) throw new Error("the long history did not give one output per turn");
    return performance.now() - start;
  };
  const floor = (events: RuntimeEvent[]) => {
    const start = performance.now();
    for (const event of events) JSON.parse(event.text);
    return performance.now() - start;
  };
  return { claude_ms: rebuild(claude, member), pi_ms: rebuild(pi, pi_member), claude_floor_ms: floor(claude), pi_floor_ms: floor(pi) };
}

const PRIOR_COUNTS = [1_000, 10_000, 50_000] as const;
const LIVE_AFTER_PRIOR = 1_000;
// Blocks of live events timed apart, each on a record read afresh: one pause
// of the collector falls in one block, and the median is the cost of an
// event that no pause met.
const BLOCKS = 7;

export interface PriorEventsRow {
  readonly adapter: "claude" | "generic";
  readonly prior: number;
  // A block's whole time over its number of events, the median block's and
  // the slowest's: the engine's clock is too coarse (1 ms in WebKitGTK) to
  // time one event.
  readonly per_event_ms: number;
  readonly slowest_per_event_ms: number;
  // The first live event on a record just read, timed alone (the median):
  // it builds what the later ones only extend (the index of event ids, the
  // reply's parts), once per read.
  readonly first_event_ms: number;
}

const median = (values: number[]) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One live event's cost after 1k, 10k and 50k prior events of the same
// member, for a Claude Code reply streamed in deltas and for a command-line
// agent's lines: a cost that grows with what came before shows as the 50k
// row over the 1k row.
export function measure_prior_events(): PriorEventsRow[] {
  const generic: RunMember = { ...member, runtime: { ...member.runtime, adapter: "generic", args: ["{prompt}"] } };
  const pad = "x".repeat(160);
  const kinds = [
    { adapter: "claude" as const, who: member, event: (n: number) => stdout(delta(`token ${n} `)) },
    { adapter: "generic" as const, who: generic, event: (n: number) => stdout(`line ${n} of a long run ${pad}\n`) },
  ];
  const rows: PriorEventsRow[] = [];
  for (const { adapter, who, event } of kinds) {
    for (const prior of PRIOR_COUNTS) {
      const opening = adapter === "claude"
        ? [stdout(stream({ type: "message_start", message: { id: "msg_live" } })),
          stdout(stream({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }))]
        : [];
      const history = [...opening, ...Array.from({ length: prior - opening.length }, (_, n) => event(n))];
      const blocks: number[] = [];
      const firsts: number[] = [];
      for (let block = 0; block < BLOCKS; block++) {
        const [first, ...live] = Array.from({ length: LIVE_AFTER_PRIOR + 1 }, (_, n) => event(prior + n));
        const read = workspace(history, who);
        const read_at = performance.now();
        let snapshot = apply_runtime_event(read, first);
        const start = performance.now();
        firsts.push(start - read_at);
        let shown = 0;
        for (const next of live) {
          snapshot = apply_runtime_event(snapshot, next);
          // What the conversation reads of the member's reply.
          shown += snapshot.tasks[0].messages.at(-1)!.text.length;
        }
        blocks.push((performance.now() - start) / live.length);
        if (shown === 0 || snapshot.tasks[0].events.length !== prior + LIVE_AFTER_PRIOR + 1) throw new Error("the benchmark did not run as designed");
      }
      const slowest = Math.max(...blocks);
      rows.push({ adapter, prior, per_event_ms: median(blocks), slowest_per_event_ms: slowest, first_event_ms: median(firsts) });
    }
  }
  return rows;
}

export function describe_prior_events(rows: readonly PriorEventsRow[]): string {
  const micro = (ms: number) => (ms * 1000).toFixed(1);
  const lines = rows.map((row) => `  ${row.adapter === "claude" ? "Claude Code delta" : "command-line line"} after ${row.prior.toLocaleString("en")}: ` +
    `${micro(row.per_event_ms)} µs an event (slowest block ${micro(row.slowest_per_event_ms)}), the first on a record just read ${row.first_event_ms.toFixed(1)} ms`);
  for (const adapter of ["claude", "generic"]) {
    const own = rows.filter((row) => row.adapter === adapter);
    lines.push(`  ${adapter === "claude" ? "Claude Code" : "command-line"}: 50k ÷ 1k ${(own.at(-1)!.per_event_ms / own[0].per_event_ms).toFixed(2)}x (aim about 1x)`);
  }
  return [`one live event after prior events (the median of ${BLOCKS} blocks of ${LIVE_AFTER_PRIOR.toLocaleString("en")} live events after a first, each block's mean):`, ...lines].join("\n");
}

export function measure_runtime_events(): RuntimeEventReport {
  const live = measure_live_events();
  const long = measure_long_line();
  const histories = measure_long_histories();
  return {
    ...live,
    long_line_one_by_one_ms: long.one_by_one_ms,
    long_line_rebuild_ms: long.rebuild_ms,
    long_line_parse_ms: long.parse_ms,
    long_history_claude_ms: histories.claude_ms,
    long_history_claude_floor_ms: histories.claude_floor_ms,
    long_history_pi_ms: histories.pi_ms,
    long_history_pi_floor_ms: histories.pi_floor_ms,
  };
}

export function describe_report(report: RuntimeEventReport): string {
  const ms = (value: number) => `${value.toFixed(3)} ms`;
  const ratio = (value: number, floor: number) => `${(value / floor).toFixed(1)}x`;
  return [
    `live event (5,000 deltas on 20,000 events, 500 replies): median ${ms(report.live_event.median_ms)}, p95 ${ms(report.live_event.p95_ms)}, max ${ms(report.live_event.max_ms)}`,
    `  floor (list copy + one JSON.parse): median ${ms(report.live_floor.median_ms)}, p95 ${ms(report.live_floor.p95_ms)}`,
    `  ratio to the floor: median ${ratio(report.live_event.median_ms, report.live_floor.median_ms)}, p95 ${ratio(report.live_event.p95_ms, report.live_floor.p95_ms)}`,
    `long line (4 MiB in 1,024 events): one by one ${ms(report.long_line_one_by_one_ms)} (${ratio(report.long_line_one_by_one_ms, report.long_line_parse_ms)}), rebuilt ${ms(report.long_line_rebuild_ms)} (${ratio(report.long_line_rebuild_ms, report.long_line_parse_ms)}), one JSON.parse ${ms(report.long_line_parse_ms)}`,
    `long history rebuilt (${LONG_HISTORY_TURNS.toLocaleString("en")} turns): Claude Code ${ms(report.long_history_claude_ms)} (${ratio(report.long_history_claude_ms, report.long_history_claude_floor_ms)} its lines' JSON.parse), Pi ${ms(report.long_history_pi_ms)} (${ratio(report.long_history_pi_ms, report.long_history_pi_floor_ms)})`,
  ].join("\n");
}

// A first pass lets the engine compile the hot paths; the second is reported.
export function measure_and_describe(): string {
  measure_runtime_events();
  measure_prior_events();
  return `${describe_report(measure_runtime_events())}\n${describe_prior_events(measure_prior_events())}`;
}
