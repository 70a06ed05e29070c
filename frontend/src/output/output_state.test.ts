// @vitest-environment node
import { describe, expect, it } from "vitest";
import { repeats_replies, type MemberOutput } from "./output_state";

const reply = (text: string, kind: MemberOutput["kind"] = "message"): MemberOutput =>
  ({ key: text, text, createdAt: "", streaming: false, kind });

describe("a final text that repeats the replies", () => {
  it.each<[string, string, readonly MemberOutput[], boolean]>([
    ["one reply, line ends and edges aside", " a\r\nb\u00a0", [reply("x"), reply("a\nb")], true],
    ["all replies joined by blank lines", "a\r\n\r\nb", [reply("a"), reply(" "), reply("b")], false],
    ["all replies joined, blank ones too", "a\n\n \n\nb", [reply("a"), reply(" "), reply("b")], true],
    ["the same visible text joined otherwise", "a\nb", [reply("a"), reply("b")], false],
    ["the same visible text run together", "ab", [reply("a"), reply("b")], false],
    ["a reasoning block is no reply", "x", [reply("x", "reasoning")], false],
    ["no replies and no text", " ", [], true],
    ["no replies", "x", [], false],
  ])("%s", (_case, text, outputs, expected) => {
    expect(repeats_replies(text, outputs)).toBe(expected);
  });
});
