#!/usr/bin/env node
// Streaming benchmark in WebKitGTK: a 200 KB Markdown reply growing by 50
// deltas a second while the workbench shows it; each committed render is
// timed against parsing the same text with remark-parse + remark-gfm alone.
// Needs a display:
//   xvfb-run -a dbus-run-session -- node bench/frontend/markdown_stream/run-webkit.mjs
// The page is a production build of React with its profiler switched on.
import { open_bench_page } from "../webkit_bench_page.mjs";

// The first render and the baseline parses of the whole text take a while.
const { driver, close } = await open_bench_page("bench/frontend/markdown_stream/stream_page.tsx");
try {
  const result = await driver.run("return window.__loaded__.run_stream_bench();");
  const ratio = (value) => (value / result.parse_baseline.mean).toFixed(3);
  console.log(JSON.stringify(result, null, 2));
  console.log(`committed renders: ${result.commits.count}, median ${result.commits.p50.toFixed(2)} ms, mean ${result.commits.mean.toFixed(2)} ms, p95 ${result.commits.p95.toFixed(2)} ms, max ${result.commits.max.toFixed(2)} ms`);
  console.log(`parse of the whole ${result.final_bytes}-byte text (remark-parse + remark-gfm): mean ${result.parse_baseline.mean.toFixed(2)} ms`);
  console.log(`ratio to one parse: mean ${ratio(result.commits.mean)}, p95 ${ratio(result.commits.p95)}, max ${ratio(result.commits.max)}`);
} finally {
  await close();
}
