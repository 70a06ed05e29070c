// The golden event suite inside WebKitGTK (MiniBrowser through
// WebKitWebDriver): every adapter's recorded events give the reviewed
// outputs, activity and session ids in the product's engine as in Node.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { Preview, repo } from "./support/minibrowser.mjs";

let preview;
before(async () => {
  preview = await Preview.open();
});
after(async () => {
  await preview?.close();
});

test("the golden event suite passes in WebKit for every recording", async () => {
  const recordings = readdirSync(join(repo, "frontend/src/events/golden")).filter((file) => file.endsWith(".jsonl"));
  const outcomes = await preview.run_vitest_file("frontend/src/events/golden.test.ts");
  // Two tests per recording: the live replay and the reload from the trace.
  assert.equal(outcomes.length, 2 * recordings.length);
  assert.deepEqual(outcomes.filter((outcome) => !outcome.passed), []);
});
