// The runtime-event benchmark in Node:
//   cd frontend && npx vite-node ../bench/frontend/runtime_events/run_node.ts
import { measure_and_describe } from "./measure";

console.log(measure_and_describe());
