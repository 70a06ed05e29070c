// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test, vi } from "vitest";
import { extract_link_targets } from "./extract_links";

// Whole texts asked of a module that has seen nothing before.
async function fresh_targets(text: string, settled: boolean): Promise<string[]> {
  vi.resetModules();
  const fresh = await import("./extract_links");
  return fresh.extract_link_targets(text, { settled });
}

describe("extract_link_targets on growing replies", () => {
  test("two replies growing in turn find what each text alone gives", async () => {
    const words = fc.constantFrom("see ", "docs/plan.md", "[a](b.txt)", "\n", "\n\n", "```\n", "[^1]", "[d]: ./x.md\n", "# ", "www.example.com ");
    const deltas = fc.array(fc.tuple(fc.boolean(), fc.array(words, { maxLength: 6 }), fc.boolean()), { maxLength: 8 });
    await fc.assert(fc.asyncProperty(deltas, async (steps) => {
      const texts = ["Reply one\n\n", "Reply two\n\n"];
      for (const [second, delta, settled] of steps) {
        const which = second ? 1 : 0;
        texts[which] += delta.join("");
        expect(extract_link_targets(texts[which], { settled })).toEqual(await fresh_targets(texts[which], settled));
      }
    }), { numRuns: 15 });
  });
});
