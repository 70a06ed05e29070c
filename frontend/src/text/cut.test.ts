// @vitest-environment node
import { describe, expect, it } from "vitest";
import { cut_utf16 } from "./cut";

describe("cut_utf16", () => {
  it.each([
    ["short text stays", "abc", 5, "abc"],
    ["plain cut", "abcdef", 3, "abc"],
    ["a pair across the cut is left out whole", "ab😀c", 3, "ab"],
    ["a pair just before the cut stays", "ab😀c", 4, "ab😀"],
    ["nothing", "😀", 0, ""],
  ])("%s", (_name, text, units, expected) => {
    expect(cut_utf16(text, units)).toBe(expected);
  });
});
