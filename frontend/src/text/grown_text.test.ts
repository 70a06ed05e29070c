import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { GrownText } from "./grown_text";

const grow = (pieces: readonly string[], from = GrownText.EMPTY) => pieces.reduce((text, piece) => text.grow(piece), from);

// Pieces short and long, empty ones and ones past the kept start among them.
const pieces = fc.array(fc.oneof(
  fc.string({ maxLength: 40 }),
  fc.string({ minLength: 1, maxLength: 3 }).map((text) => text.repeat(4000)),
), { maxLength: 30 });

// What each reading must give: the slices of the whole text.
function expect_slices(grown: GrownText, text: string, at: readonly number[]): void {
  expect(grown.text).toBe(text);
  expect(grown.copy()).toBe(text);
  for (const length of [0, 1, text.length - 1, text.length, text.length + 1, 32 * 1024 - 1, 32 * 1024, 32 * 1024 + 1, ...at]) {
    if (length < 0) continue;
    expect(grown.start(length)).toBe(text.slice(0, length));
    expect(grown.end(length)).toBe(length === 0 ? "" : text.slice(-length));
    expect(grown.after(length)).toBe(text.slice(length));
  }
}

describe("a text grown by appending", () => {
  it("reads its start, its end and what follows an offset as the slices of its text", () => {
    fc.assert(fc.property(pieces, fc.array(fc.nat(200_000), { maxLength: 6 }), (parts, at) => {
      let grown = GrownText.EMPTY;
      let text = "";
      for (const part of parts) {
        grown = grown.grow(part);
        text += part;
        expect_slices(grown, text, at);
      }
    }), { numRuns: 60 });
  });

  it("keeps two versions grown from one apart, and says one continues another only where it does", () => {
    fc.assert(fc.property(pieces, pieces, pieces, (common, left, right) => {
      const base = grow(common);
      const one = grow(left, base);
      const other = grow(right, base);
      expect_slices(one, common.join("") + left.join(""), []);
      expect_slices(other, common.join("") + right.join(""), []);
      expect_slices(base, common.join(""), []);
      const later_one = grow(left, one);
      const versions = [GrownText.EMPTY, base, one, other, later_one];
      for (const later of versions) {
        for (const earlier of versions) {
          if (later.continues(earlier)) expect(later.text.startsWith(earlier.text)).toBe(true);
        }
      }
      // A text read on as it grows is known to continue every version before
      // (from its first piece on).
      if (base.text !== "") expect(one.continues(base) && later_one.continues(base)).toBe(true);
    }), { numRuns: 60 });
  });

  it("is the very version when an empty piece is added", () => {
    const grown = grow(["a", "b"]);
    expect(grown.grow("")).toBe(grown);
  });
});
