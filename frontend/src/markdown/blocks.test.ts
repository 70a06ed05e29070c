import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { split_markdown_blocks } from "./blocks";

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
    const words = fc.constantFrom("word ", "\n", "\n\n", "```", "- ", "# ", "    ", "<pre>", "</pre>", "> ", "1", ". ", "~~~");
    fc.assert(
      fc.property(fc.array(fc.array(words, { maxLength: 12 }), { maxLength: 12 }), (deltas) => {
        let text = "";
        let split = split_markdown_blocks("");
        for (const delta of deltas) {
          text += delta.join("");
          const grown = split_markdown_blocks(text, split);
          expect(grown.blocks.join("")).toBe(text);
          expect(grown.blocks).toEqual(split_markdown_blocks(text).blocks);
          for (let index = 0; index < split.blocks.length - 1; index += 1) expect(grown.blocks[index]).toBe(split.blocks[index]);
          split = grown;
        }
      }),
    );
  });
});
