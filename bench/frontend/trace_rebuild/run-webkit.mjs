#!/usr/bin/env node
// Runs the trace rebuild figures inside WebKitGTK (MiniBrowser through
// WebKitWebDriver, as the end-to-end tests do) and prints them as JSON lines.
// Needs a display and a session bus:
//   xvfb-run -a dbus-run-session -- node bench/frontend/trace_rebuild/run-webkit.mjs
import { Preview } from "../../../tests/e2e/support/minibrowser.mjs";

const preview = await Preview.open();
try {
  // The figures take minutes, far beyond WebDriver's default script timeout.
  await preview.driver.request("POST", `${preview.driver.session}/timeouts`, { script: 30 * 60 * 1000 });
  const figures = await preview.call_module("bench/frontend/trace_rebuild/trace_figures.ts", "measure_trace_rebuild");
  for (const figure of figures) console.log(JSON.stringify(figure));
} finally {
  await preview.close();
}
