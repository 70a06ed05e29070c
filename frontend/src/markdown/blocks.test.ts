// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { PIECE_CHARS, split_at_line_ends, split_markdown_blocks } from "./blocks";

describe("split_markdown_blocks", () => {
  test.each([
    ["# Title\n\nFirst paragraph\n\nSecond\n", ["# Title\n\n", "First paragraph\n\n", "Second\n"]],
    ["done\n\n1", ["done\n\n1"]],
    ["```\ncode\n\nstill code\n```\n\nafter\n", ["```\ncode\n\nstill code\n```\n\n", "after\n"]],
    ["- one\n\n- two\n\n1. three\n\nend\n", ["- one\n\n- two\n\n1. three\n\n", "end\n"]],
    ["para\n\n    indented code\n\nnext\n", ["para\n\n    indented code\n\n", "next\n"]],
    ["<pre>\n\n</pre>\n\nafter\n", ["<pre>\n\n</pre>\n\n", "after\n"]],
    ["text [^1]\n\nmore\n\n[^1]: note", ["text [^1]\n\nmore\n\n[^1]: note"]],
    ["[a][d]\n\n[d]: https://example.com", ["[a][d]\n\n[d]: https://example.com"]],
  ])("%j", (text, blocks) => {
    expect(split_markdown_blocks(text).blocks).toEqual(blocks);
  });

  test("growing text keeps its finished blocks and equals a fresh split", () => {
    const words = fc.constantFrom("word ", "\n", "\n\n", "```", "- ", "# ", "    ", "<pre>", "</pre>", "> ", "1", ". ", "~~~", "[", "^", "]:", "<!--", "-->", "\r\n", "\r");
    fc.assert(
      fc.property(fc.array(fc.array(words, { maxLength: 12 }), { maxLength: 12 }), (deltas) => {
        let text = "";
        let split = split_markdown_blocks("");
        for (const delta of deltas) {
          text += delta.join("");
          const grown = split_markdown_blocks(text, split);
          expect(grown.blocks.join("")).toBe(text);
          expect(grown.blocks).toEqual(split_markdown_blocks(text).blocks);
          // Unless a reference or footnote now reaches across them, finished blocks stay the same strings.
          if (grown.blocks.length > 1) {
            for (let index = 0; index < split.blocks.length - 1; index += 1) expect(grown.blocks[index]).toBe(split.blocks[index]);
          }
          split = grown;
        }
      }),
    );
  });
});

describe("split_at_line_ends", () => {
  // Growing text: every piece but the last ends a line, holds at least
  // PIECE_CHARS characters, and stays the same as the text grows.
  test("pieces end lines, join back to the text and stay while it grows", () => {
    const parts = fc.constantFrom("x".repeat(300), "word ", "\n", "\n\n", "y".repeat(PIECE_CHARS));
    fc.assert(
      fc.property(fc.array(parts, { maxLength: 40 }), (deltas) => {
        let text = "";
        let before: string[] = [];
        for (const delta of deltas) {
          text += delta;
          const pieces = split_at_line_ends(text);
          expect(pieces.join("")).toBe(text);
          for (const piece of pieces.slice(0, -1)) expect([piece.endsWith("\n"), piece.length >= PIECE_CHARS]).toEqual([true, true]);
          expect(pieces.slice(0, before.length - 1)).toEqual(before.slice(0, -1));
          before = pieces;
        }
      }),
    );
  });
});
