// @vitest-environment node
import { describe, expect, it } from "vitest";
import { COLOUR_LIMITS, display_data, format_duration } from "./display";

describe("format_duration", () => {
  it.each([
    [9.46, "9.5 s"], [0, "0.0 s"], [9.96, "10 s"], [42, "42 s"], [59.9, "1m 0s"], [60, "1m 0s"], [125, "2m 5s"],
  ])("%s seconds read %s", (seconds, shown) => {
    expect(format_duration(seconds)).toBe(shown);
  });
});

describe("display_data", () => {
  const nested = (depth: number) => "[".repeat(depth) + "]".repeat(depth);
  it.each([
    ["a JSON text, re-indented by two spaces, empty ones on one line", '{"a":[1,{}],"b":[]}', '{\n  "a": [\n    1,\n    {}\n  ],\n  "b": []\n}'],
    ["plain text as it came", "not json {", "not json {"],
    ["JSON nested deeper than 100 levels as it came", nested(101), nested(101)],
  ])("%s", (_, text, shown) => {
    expect(display_data(text, "?").text).toBe(shown);
  });

  it("shows a value that is not text as indented JSON, and nothing as the unreadable text", () => {
    expect(display_data({ n: null, t: true }, "?")).toMatchObject({ text: '{\n  "n": null,\n  "t": true\n}' });
    expect(display_data(undefined, "Unable to display this data").text).toBe("Unable to display this data");
  });

  it("colours JSON by token, and stops at each limit", () => {
    const { tokens } = display_data({ key: "value", n: -1.5, ok: false, none: null }, "?");
    expect(tokens?.filter((token) => token.kind !== "space").map((token) => token.kind)).toEqual([
      "punctuation", "key", "punctuation", "string", "punctuation", "key", "punctuation", "number", "punctuation",
      "key", "punctuation", "boolean", "punctuation", "key", "punctuation", "null", "punctuation",
    ]);
    const text = (length: number) => ["x".repeat(length)];
    const lines = (count: number) => Array.from({ length: count }, () => 1);
    // Five tokens a line ("k": {},), so the token limit comes before the line limit.
    const tokens_of = (count: number) => Object.fromEntries(Array.from({ length: count }, (_, index) => [`k${index}`, {}]));
    expect([
      display_data(text(COLOUR_LIMITS.characters - 100), "?").tokens !== undefined,
      display_data(text(COLOUR_LIMITS.characters), "?").tokens !== undefined,
      display_data(lines(COLOUR_LIMITS.lines - 2), "?").tokens !== undefined,
      display_data(lines(COLOUR_LIMITS.lines), "?").tokens !== undefined,
      display_data(tokens_of(1500), "?").tokens !== undefined,
      display_data(tokens_of(1700), "?").tokens !== undefined,
    ]).toEqual([true, false, true, false, true, false]);
  });
});
