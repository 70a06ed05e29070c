#!/usr/bin/env node
// Runs the runtime-event figures inside WebKitGTK (MiniBrowser through
// WebKitWebDriver, as the end-to-end tests do) and prints them. Needs a
// display and a session bus:
//   xvfb-run -a dbus-run-session -- node bench/frontend/runtime_events/run-webkit.mjs
import { Preview } from "../../../tests/e2e/support/minibrowser.mjs";

const preview = await Preview.open();
try {
  // The figures take minutes, far beyond WebDriver's default script timeout.
  await preview.driver.request("POST", `${preview.driver.session}/timeouts`, { script: 30 * 60 * 1000 });
  const text = await preview.call_module("bench/frontend/runtime_events/measure.ts", "measure_and_describe");
  console.log(text);
} finally {
  await preview.close();
}
