// The trace rebuild measured without a benchmark framework, for engines
// that only run page code (WebKitGTK through run-webkit.mjs): the mean of a
// few rounds of each measure and of its baseline, and their ratio.

import { member_output_state } from "../../../frontend/src/events";
import type { TaskRecord } from "../../../frontend/src/state";
import { build_trace_entries, trace_items_for_run } from "../../../frontend/src/trace";
import { generate_long_line_task, generate_trace_task } from "./trace_task";

// Every rebuild sees a new event list, as after a reload or a history load,
// so nothing comes from the caches.
export function rebuild(task: TaskRecord): unknown[] {
  const fresh = { ...task, events: [...task.events] };
  const outputs = fresh.runs.flatMap((run) => run.members.map((member) => member_output_state(fresh, run, member)));
  return [outputs, trace_items_for_run(fresh)];
}

export interface Figure {
  readonly name: string;
  readonly mean_ms: number;
  readonly baseline_ms: number;
  readonly ratio: number;
  readonly target_ms: number;
}

function mean_ms(rounds: number, work: () => unknown): number {
  work();
  const start = performance.now();
  for (let round = 0; round < rounds; round += 1) work();
  return (performance.now() - start) / rounds;
}

function figure(name: string, target_ms: number, rounds: number, work: () => unknown, baseline: () => unknown): Figure {
  const baseline_ms = mean_ms(rounds, baseline);
  const measured = mean_ms(rounds, work);
  return { name, mean_ms: measured, baseline_ms, ratio: measured / baseline_ms, target_ms };
}

export function measure_trace_rebuild(): Figure[] {
  const generated = generate_trace_task();
  const long = generate_long_line_task();
  return [
    figure(`rebuild of ${generated.task.events.length} events, ${(generated.text_bytes / 2 ** 20).toFixed(1)} MiB`,
      1500, 5, () => rebuild(generated.task), () => {
        for (const line of generated.lines) JSON.parse(line);
      }),
    figure("4 MiB line in 1,024 events", 100, 10, () => build_trace_entries(long.task, long.task.runs[0]),
      () => JSON.parse(long.line)),
  ];
}
