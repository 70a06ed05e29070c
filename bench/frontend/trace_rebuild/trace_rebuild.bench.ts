// Rebuilding a task's trace: member outputs, trace entries and items for a
// generated task of about 100,000 events and 40 MB of text (all four long-lived
// adapters), against one JSON.parse of every line; and one 4 MiB line cut into
// 1,024 events through build_trace_entries, against one JSON.parse of the line.
// Aims: the rebuild under 1.5 s with a heap growth of at most 3 times the text;
// the long line under 100 ms. The heap figure is printed where the engine lets
// a benchmark collect garbage (Node).
//
// Run: cd frontend && npm run bench -- trace_rebuild
// In WebKitGTK: xvfb-run -a dbus-run-session -- node bench/frontend/trace_rebuild/run-webkit.mjs

import { bench, describe } from "vitest";
import { build_trace_entries } from "../../../frontend/src/trace";
import { rebuild } from "./trace_figures";
import { generate_long_line_task, generate_trace_task } from "./trace_task";

// The heap kept by the work's result, after full collections before and after.
async function heap_growth(work: () => unknown): Promise<{ growth: number; kept: unknown } | undefined> {
  if (typeof process === "undefined") return undefined;
  const v8 = await import("node:v8");
  const vm = await import("node:vm");
  v8.setFlagsFromString("--expose-gc");
  const gc = vm.runInNewContext("gc") as () => void;
  const used = () => {
    gc();
    gc();
    return process.memoryUsage().heapUsed;
  };
  const before = used();
  const kept = work();
  return { growth: used() - before, kept };
}

const generated = generate_trace_task();
const mb = (bytes: number) => (bytes / 1024 / 1024).toFixed(1);
const heap = await heap_growth(() => rebuild(generated.task));
if (heap !== undefined) {
  console.log(`trace rebuild heap growth: ${mb(heap.growth)} MiB for ${mb(generated.text_bytes)} MiB of text`
    + ` (${(heap.growth / generated.text_bytes).toFixed(2)} times the text)`);
}

const options = { iterations: 5, time: 0, warmupIterations: 1 };

describe(`rebuild of outputs, entries and items: ${generated.task.events.length} events, ${mb(generated.text_bytes)} MiB`, () => {
  bench("member outputs, entries and items", () => {
    rebuild(generated.task);
  }, options);
  bench("JSON.parse of every line (baseline)", () => {
    for (const line of generated.lines) JSON.parse(line);
  }, options);
});

const long = generate_long_line_task();

describe("one 4 MiB line in 1,024 events", () => {
  bench("build_trace_entries", () => {
    build_trace_entries(long.task, long.task.runs[0]);
  }, { iterations: 10, time: 0, warmupIterations: 1 });
  bench("JSON.parse of the line (baseline)", () => {
    JSON.parse(long.line);
  }, { iterations: 10, time: 0, warmupIterations: 1 });
});
