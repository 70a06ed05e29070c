// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { split_markdown_blocks } from "./blocks";
import { markdown_blocks_to_hast, markdown_to_hast, type HastOptions } from "./to_hast";

const options: HastOptions = { clobberPrefix: "message-m-", footnoteLabel: "Footnotes", lineBreaks: false };

describe("markdown_blocks_to_hast", () => {
  // Whatever a reply holds, its blocks parsed together draw exactly what each
  // parsed alone draws: the two ways must never show a reply differently.
  test("the blocks of any text parsed together give each block's own tree", () => {
    const pieces = fc.constantFrom(
      "# Heading", "Setext\n===", "para with **bold**, `code` and docs/plan.md:3", "- one\n- two", "- a\n\n  more of a\n- b",
      "1. first\n2. second", "- [x] done", "> quote\n> on", "> [!NOTE]\n> An alert.", "| a | b |\n| - | -: |\n| 1 | 2 |",
      "```ts\nconst a = 1;\n\nconst b = 2;\n```", "    indented code", "<div>raw *html*</div>", "<!--\n\ncomment\n-->",
      "https://example.com/x and www.example.com", "***", "line one\nline two", "~~struck~~ text", "text<br>after",
    );
    const gaps = fc.constantFrom("\n", "\n\n", "\n\n\n");
    fc.assert(
      fc.property(fc.array(fc.tuple(pieces, gaps), { maxLength: 10 }), fc.boolean(), (parts, line_breaks) => {
        const text = parts.map(([piece, gap]) => piece + gap).join("");
        const { blocks } = split_markdown_blocks(text);
        const each = { ...options, lineBreaks: line_breaks };
        // Undefined where the parse reads the text otherwise than its cuts (an
        // HTML block runs on to a blank line past a fence): each is then parsed alone.
        const together = markdown_blocks_to_hast(blocks, each);
        if (together !== undefined) expect(together).toEqual(blocks.map((block) => markdown_to_hast(block, each)));
      }),
      { numRuns: 300 },
    );
  });

  test("the blocks of a reply of the usual kinds are parsed together", () => {
    const reply = "## What changed\n\nThe reader in `src/store/reader.ts` keeps **every** caller in step; see docs/plan.md:12.\n\n"
      + "- first point\n- second point\n\n| name | value |\n| --- | ---: |\n| step | 1 |\n\n> [!NOTE]\n> A quoted line.\n\n"
      + "```ts\nexport const step = 1;\n```\n\nDone.\n";
    const { blocks } = split_markdown_blocks(reply);
    expect(blocks.length).toBeGreaterThan(4);
    expect(markdown_blocks_to_hast(blocks, options)).toEqual(blocks.map((block) => markdown_to_hast(block, options)));
  });

  // Blocks cut where the parse reads on are each parsed alone.
  test.each([
    [["- one\n", "- two\n"]],
    [["```\ncode\n", "```\n"]],
    [["para\n", "still para\n"]],
  ])("gives nothing where a node reaches across a cut: %j", (blocks) => {
    expect(markdown_blocks_to_hast(blocks, options)).toBeUndefined();
  });
});
