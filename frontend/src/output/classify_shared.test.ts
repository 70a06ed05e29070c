import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { compact_summary, SUMMARY_LIMIT } from "./classify_shared";

// The summary as the whole text gives it: every control run a blank, trimmed, cut.
function whole_text_summary(text: string): string | undefined {
  let compact = text.replace(/[\u0000-\u001f]+/g, " ").trim();
  if (compact.length > SUMMARY_LIMIT) {
    const code = compact.charCodeAt(SUMMARY_LIMIT - 1);
    compact = compact.slice(0, code >= 0xd800 && code <= 0xdbff ? SUMMARY_LIMIT - 1 : SUMMARY_LIMIT).trimEnd();
  }
  return compact === "" ? undefined : compact;
}

describe("compact_summary", () => {
  // Long texts read from their start only: blanks and control runs that
  // straddle where the start is cut, a surrogate pair cut there, and blanks
  // that trimming removes from far more than a start.
  test.each<[string, string]>([
    ["leading blanks longer than any start", `${" \n\t".repeat(3_000)}reply`],
    ["a control run across the first cut", `${"a".repeat(1_279)}\n\n\n${"b".repeat(2_000)}`],
    ["a surrogate pair across the first cut", `${" ".repeat(1_279)}\u{1f600}${"c".repeat(200)}`],
    ["a pair at the summary's end", `${"d".repeat(SUMMARY_LIMIT - 1)}\u{1f600}${"e".repeat(5_000)}`],
    ["blanks around the limit", `${"f".repeat(SUMMARY_LIMIT)} ${" ".repeat(3_000)}g`],
    ["no-break spaces that trimming takes", `\u00a0\u2028${"h ".repeat(4_000)}`],
  ])("%s", (_name, text) => {
    expect(compact_summary(text)).toBe(whole_text_summary(text));
  });

  test("any text sums up as its whole text does", () => {
    const pieces = fc.constantFrom("word", " ", "\n", "\u0000\u001f", "\t", "\u00a0", "\u{1f600}", "\ud83d", "x".repeat(300), " ".repeat(700));
    fc.assert(fc.property(fc.array(pieces, { maxLength: 40 }), (parts) => {
      const text = parts.join("");
      expect(compact_summary(text)).toBe(whole_text_summary(text));
    }));
  });
});
