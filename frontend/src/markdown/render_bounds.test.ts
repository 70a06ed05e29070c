// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { GrownText } from "../text/grown_text";
import { extract_link_targets } from "./extract_links";
import { block_shape, FIRST_SCREENFUL, MARKDOWN_BLOCK_LIMIT, MARKDOWN_REPLY_LIMIT, text_prefix, text_suffix } from "./render_bounds";

const nested_list = (levels: number) => Array.from({ length: levels }, (_, level) => `${"  ".repeat(level)}- item ${level}`).join("\n");
const items = (count: number) => Array.from({ length: count }, (_, index) => `- item ${index}`).join("\n");

describe("block_shape", () => {
  test.each([
    // What an agent may print that no parse finishes in time: shown as text.
    ["ten thousand nested list markers", `${"- ".repeat(10_000)}word`, "text"],
    ["ten thousand quote markers", `${">".repeat(10_000)} word`, "text"],
    ["a 1,000-level indented list", nested_list(1000), "text"],
    ["ten thousand brackets and stars", "[*".repeat(10_000), "text"],
    ["quotes one past the depth bound", `${">".repeat(33)} word`, "text"],
    ["a paragraph past the block bound", "word ".repeat(MARKDOWN_BLOCK_LIMIT / 5 + 1), "text"],
    // Deep or long but bounded: parsed away from the page's thread.
    ["quotes at the depth bound", `${">".repeat(32)} word`, "off_thread"],
    ["a 16-level indented list", nested_list(16), "off_thread"],
    ["a list of a hundred items", items(100), "off_thread"],
    ["a long paragraph", "Some *emphasis* here. ".repeat(200), "off_thread"],
    // Small and shallow, or one code fence: parsed at once.
    ["a paragraph with links and emphasis", "See [docs](https://example.com) and **this** `code`.", "inline"],
    ["a short list", items(20), "inline"],
    ["a three-level list", nested_list(3), "inline"],
    ["a long code fence", `\`\`\`ts\n${"const a = [*b];\n".repeat(2000)}\`\`\`\n\n`, "inline"],
    ["a fence with text after it", `\`\`\`\n${"x\n".repeat(2000)}\`\`\`\nafter\n`, "off_thread"],
    ["escaped brackets", "\\[".repeat(100), "inline"],
  ])("%s", (_name, block, shape) => {
    expect(block_shape(block)).toBe(shape);
  });
});

describe("text_prefix", () => {
  const lines = "line\n".repeat(10_000);
  test.each([
    ["a short text whole", "short", 100, "short"],
    ["cut after the next line end", lines, 12, "line\nline\nline\n"],
    ["cut at a line end it reaches", lines, 10, "line\nline\n"],
    ["one long line at the length", "x".repeat(FIRST_SCREENFUL * 3), FIRST_SCREENFUL, "x".repeat(FIRST_SCREENFUL)],
  ])("%s", (_name, text, length, prefix) => {
    expect(text_prefix(text, length)).toBe(prefix);
  });
});

describe("text_suffix", () => {
  test.each([
    ["a short text whole", "short", 100, "short"],
    ["from the next line start", "line\n".repeat(100), 12, "line\nline\n"],
    ["the last characters of one long line", "x".repeat(FIRST_SCREENFUL * 3), FIRST_SCREENFUL, "x".repeat(FIRST_SCREENFUL)],
    ["a far line start is not waited for", `${"x".repeat(5000)}\nend`, 4000, `${"x".repeat(3996)}\nend`],
  ])("%s", (_name, text, length, suffix) => {
    expect(text_suffix(text, length)).toBe(suffix);
  });
});

// A long text read through its ends gives what reading all of it gives.
describe("the ends of a text grown by appending", () => {
  const piece = fc.oneof(fc.constantFrom("\n", "line\n", "\n\n"), fc.string({ maxLength: 3 }).map((text) => text.repeat(900)));
  test("are cut as the whole text is", () => {
    fc.assert(fc.property(fc.array(piece, { maxLength: 60 }), fc.integer({ min: 1, max: 40_000 }), (pieces, length) => {
      const grown = pieces.reduce((text, next) => text.grow(next), GrownText.EMPTY);
      expect(text_prefix(grown.text, length, grown)).toBe(text_prefix(grown.text, length));
      expect(text_suffix(grown.text, length, grown)).toBe(text_suffix(grown.text, length));
    }), { numRuns: 200 });
  });
});

describe("links of text beyond the bounds", () => {
  test.each([
    ["a block within the bounds", "See [docs](docs/plan.md).\n", ["docs/plan.md"]],
    ["a block beyond them, beside one within", `${"- ".repeat(10_000)}[a](a.md)\n\nSee [docs](docs/plan.md).\n`, ["docs/plan.md"]],
    ["a reply past the size bound", `[docs](docs/plan.md) ${"x".repeat(MARKDOWN_REPLY_LIMIT)}`, []],
  ])("%s", (_name, text, targets) => {
    expect(extract_link_targets(text)).toEqual(targets);
  });
});
