import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { BracketBalance } from "./json_text";
import { cut_utf8 } from "../events/test_fixtures";

describe("BracketBalance", () => {
  it("closes exactly at the end of a whole JSON text however it is cut", () => {
    fc.assert(fc.property(fc.jsonValue(), fc.array(fc.integer({ min: 1, max: 16 }), { minLength: 1 }), (value, sizes) => {
      const text = JSON.stringify(value);
      const balance = new BracketBalance();
      const pieces = cut_utf8(text, sizes);
      pieces.forEach((piece, index) => {
        balance.add(piece);
        // A proper prefix of an object, list or string never reads as closed.
        if (index < pieces.length - 1 && /^[[{"]/.test(text)) expect(balance.closed).toBe(false);
      });
      expect(balance.closed).toBe(true);
    }));
  });

  it.each([
    ['{"a":"\\\\"}', true], ['{"a":"\\""}', true], ['{"a":"\\"}', false], ['{"a":"}"', false], ['[[]', false],
  ])("reads %s as closed: %s", (text, closed) => {
    const balance = new BracketBalance();
    for (const piece of cut_utf8(text, [1])) balance.add(piece);
    expect(balance.closed).toBe(closed);
  });
});
