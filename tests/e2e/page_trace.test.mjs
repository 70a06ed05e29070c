// The trace's golden suite inside WebKitGTK (MiniBrowser through
// WebKitWebDriver): every adapter's recorded events give the reviewed trace
// entries and items in the product's engine as they do in Node.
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

test("the golden trace suite passes in WebKit for every recording", async () => {
  const recordings = readdirSync(join(repo, "frontend/src/events/golden")).filter((file) => file.endsWith(".jsonl"));
  const outcomes = await preview.run_vitest_file("frontend/src/trace/golden.test.ts");
  assert.equal(outcomes.length, recordings.length);
  assert.deepEqual(outcomes.filter((outcome) => !outcome.passed), []);
});
