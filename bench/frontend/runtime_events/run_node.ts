// The runtime-event benchmark in Node:
//   cd frontend && npx vite-node ../bench/frontend/runtime_events/run_node.ts
import { describe_report, measure_runtime_events } from "./measure";

// A first pass lets the engine compile the hot paths; the second is reported.
measure_runtime_events();
console.log(describe_report(measure_runtime_events()));
