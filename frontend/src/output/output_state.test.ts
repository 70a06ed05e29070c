// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  append_output_text, content_block, copy_output_state, find_output, find_reply, grown_block, new_output_state, normalize_text, remove_trailing_outputs, repeats_replies, set_activity,
  set_last_event_at, upsert_output, type MemberOutput, type WorkingState,
} from "./output_state";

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

describe("finding an earlier reply by its text", () => {
  const found = (state: WorkingState, text: string): string | undefined => {
    return find_reply(state.outputs, normalize_text(text))?.key;
  };
  const put = (state: WorkingState, key: string, text: string, kind: MemberOutput["kind"] = "message"): void =>
    upsert_output(state, key, text, "", false, kind);

  it("finds the earliest reply of that text, not a reasoning block, and nothing for a new text", () => {
    const state = new_output_state();
    put(state, "think", "same", "reasoning");
    put(state, "a", " same\r\n");
    put(state, "b", "same");
    expect([found(state, "same"), found(state, "sa me"), found(state, "other")]).toEqual(["a", undefined, undefined]);
  });

  it("follows a reply's text as it changes, also in later copies", () => {
    const first = new_output_state();
    put(first, "a", "Hel");
    expect(found(first, "Hel")).toBe("a");
    put(first, "a", "Hello");
    const second = copy_output_state(first);
    put(second, "b", "Bye");
    expect([found(second, "Hel"), found(second, "Hello"), found(second, "Bye")]).toEqual([undefined, "a", "b"]);
    put(second, "a", "Hello there");
    expect([found(second, "Hello"), found(second, "Hello there")]).toEqual([undefined, "a"]);
  });

  it("keeps two copies of one state apart when they grow differently", () => {
    const base = new_output_state();
    put(base, "a", "one");
    expect(found(base, "one")).toBe("a");
    const left = copy_output_state(base);
    const right = copy_output_state(base);
    put(left, "a", "one more");
    put(right, "b", "two");
    expect([found(left, "one"), found(left, "one more"), found(left, "two")]).toEqual([undefined, "a", undefined]);
    expect([found(right, "one"), found(right, "one more"), found(right, "two")]).toEqual(["a", undefined, "b"]);
    expect([found(base, "one"), found(base, "two")]).toEqual(["a", undefined]);
  });

  it("forgets replies dropped from the end of the list", () => {
    const state = new_output_state();
    put(state, "a", "kept");
    put(state, "b", "dropped");
    expect(found(state, "dropped")).toBe("b");
    remove_trailing_outputs(state, (output) => output.key === "b", () => false);
    expect([found(state, "kept"), found(state, "dropped")]).toEqual(["a", undefined]);
  });
});

describe("the time of a member's last event", () => {
  it("follows each event of the state being fed, and never changes the record a copy's source holds", () => {
    const first = new_output_state();
    set_last_event_at(first, "t0");
    set_activity(first, "tool", "Running tool", "ls");
    set_last_event_at(first, "t1");
    set_last_event_at(first, "t2");
    const kept = first.activity;
    expect(kept).toEqual({ phase: "tool", label: "Running tool", summary: "ls", lastEventAt: "t2" });
    const second = copy_output_state(first);
    set_last_event_at(second, "t3");
    set_last_event_at(second, "t4");
    expect(first.activity).toBe(kept);
    expect(kept.lastEventAt).toBe("t2");
    expect(second.activity).toEqual({ ...kept, lastEventAt: "t4" });
    set_activity(second, "waiting", "Thinking");
    expect([second.activity, kept.label]).toEqual([{ phase: "waiting", label: "Thinking", lastEventAt: "t4" }, "Running tool"]);
  });
});

// A text streamed piece by piece gives the outputs that putting the output's
// text with each piece added gives (blank pieces before any text are not
// kept), without being read whole for each piece; a block's text is all of
// its pieces.
describe("a text that grows by pieces", () => {
  const whole = (pieces: readonly string[]): readonly MemberOutput[] => {
    const state = new_output_state();
    for (const piece of pieces) upsert_output(state, "k", (find_output(state, "k")?.text ?? "") + piece, "", true);
    return state.outputs;
  };
  it.each<[string, readonly string[]]>([
    ["blank pieces only", ["", " ", "\n"]],
    ["blank pieces, then text, then blank pieces", [" ", "\n", "a", " ", ""]],
    ["text from the first piece", ["a", "b"]],
    ["an empty first piece", ["", "a"]],
  ])("%s", (_case, pieces) => {
    const appended = new_output_state();
    for (const piece of pieces) append_output_text(appended, "k", piece, "", true);
    let block = content_block("text", "");
    for (const piece of pieces) block = grown_block(block, "text", piece);
    expect(appended.outputs).toEqual(whole(pieces));
    expect(block).toEqual(content_block("text", pieces.join("")));
  });
});
