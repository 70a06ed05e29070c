import { expect, test, vi } from "vitest";
import { new_interest, parse_block } from "./block_trees";
import { prepare_markdown } from "./MarkdownMessage";

// Preparing for replies while the window idles leaves the parser worker
// unstarted: it holds a second copy of the parser, and only large or deeply
// nested blocks need it.
test("the parser worker starts with the first block that needs it, not when replies are prepared", () => {
  let started = 0;
  vi.stubGlobal("Worker", class {
    onmessage: unknown = null;
    onerror: unknown = null;
    constructor() {
      started += 1;
    }
    postMessage() {}
    terminate() {}
  });
  prepare_markdown();
  expect(started).toBe(0);
  void parse_block(Array.from({ length: 80 }, (_, n) => `- item ${n}`).join("\n"), { clobberPrefix: "t-", footnoteLabel: "", lineBreaks: false }, new_interest());
  expect(started).toBe(1);
  vi.unstubAllGlobals();
});
