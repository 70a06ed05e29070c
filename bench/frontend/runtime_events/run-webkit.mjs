#!/usr/bin/env node
// Runs the runtime-event figures inside WebKitGTK (MiniBrowser through
// WebKitWebDriver, as the end-to-end tests do) and prints them. Needs a
// display and a session bus:
//   xvfb-run -a dbus-run-session -- node bench/frontend/runtime_events/run-webkit.mjs
import { Preview } from "../../../tests/e2e/support/minibrowser.mjs";

const preview = await Preview.open();
try {
  await preview.driver.request("POST", `${preview.driver.session}/timeouts`, { script: 30 * 60 * 1000 });
  await preview.load_module("bench/frontend/runtime_events/measure.ts");
  // One call per measurement keeps each WebDriver request short; the first
  // pass of each lets the engine compile the hot paths.
  const run = (name) => preview.driver.run(`return window.__loaded__[args[0]]();`, name);
  await run("measure_live_events");
  const live = await run("measure_live_events");
  await run("measure_long_line");
  const long = await run("measure_long_line");
  await run("measure_long_histories");
  const histories = await run("measure_long_histories");
  const describe = await preview.driver.run(`return window.__loaded__.describe_report(args[0]);`, {
    ...live, long_line_one_by_one_ms: long.one_by_one_ms, long_line_rebuild_ms: long.rebuild_ms, long_line_parse_ms: long.parse_ms,
    long_history_claude_ms: histories.claude_ms, long_history_claude_floor_ms: histories.claude_floor_ms,
    long_history_pi_ms: histories.pi_ms, long_history_pi_floor_ms: histories.pi_floor_ms,
  });
  console.log(describe);
  await run("measure_prior_events");
  const prior = await run("measure_prior_events");
  console.log(await preview.driver.run(`return window.__loaded__.describe_prior_events(args[0]);`, prior));
} finally {
  await preview.close();
}
