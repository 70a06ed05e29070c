// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { BracketBalance, parse_complete } from "./json_text";
import { cut_utf8 } from "../test-support/event_fixtures";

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

describe("parse_complete", () => {
  const padding = fc.stringMatching(/^[ \t\n\r\u00a0]{0,2}$/);
  const texts = fc.oneof(
    fc.tuple(padding, fc.jsonValue(), padding).map(([before, value, after]) => before + JSON.stringify(value) + after),
    fc.string(),
    fc.constantFrom("line 1", "true", "nul", "-", "\"a", "1e", "{}", " []\n"),
  );

  it("accepts exactly the texts the JSON parser accepts, with the same value", () => {
    fc.assert(fc.property(texts, (text) => {
      let expected: { ok: boolean; value?: unknown };
      try {
        expected = { ok: true, value: JSON.parse(text) };
      } catch {
        expected = { ok: false };
      }
      expect(parse_complete(text)).toEqual(expected);
    }), { numRuns: 500 });
  });
});
