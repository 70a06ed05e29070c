import { afterEach, expect, test, vi } from "vitest";
import { block_shape } from "../../markdown";
import { new_interest, parse_block } from "./block_trees";

const options = { clobberPrefix: "test-", footnoteLabel: "Footnotes", lineBreaks: false };

// A worker that takes every request and never answers: a block given to it stays unparsed.
const sent: string[] = [];
class SilentWorker {
  onmessage: unknown = null;
  onerror: unknown = null;
  postMessage({ source }: { source: string }) {
    sent.push(source);
  }
  terminate() {}
}

afterEach(() => {
  vi.unstubAllGlobals();
  sent.length = 0;
});

test("small plain blocks are parsed on the page's thread, only the others are sent to the worker", async () => {
  vi.stubGlobal("Worker", SilentWorker);
  const small = Array.from({ length: 5 }, (_, n) => `Paragraph ${n} says **bold ${n}**.`);
  // More list items than the page's thread takes.
  const long_list = Array.from({ length: 80 }, (_, n) => `- item ${n}`).join("\n");
  expect(block_shape(long_list)).toBe("off_thread");
  const cancelled = new_interest();
  const dropped = parse_block("Never **wanted**.", options, cancelled);
  cancelled.cancelled = true;
  const trees = await Promise.all(small.map((source) => parse_block(source, options, new_interest())));
  for (const tree of trees) expect(tree).toMatchObject({ type: "root" });
  expect(await dropped).toBeUndefined();
  void parse_block(long_list, options, new_interest());
  expect(sent).toEqual([long_list]);
});
