// @vitest-environment node
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import type { ChatMessage } from "../state";
import { group_chat_messages } from "./group_chat_messages";

const agent = (id: string, memberId: string, runId = "r1", streaming = false): ChatMessage =>
  ({ id, role: "assistant", text: id, createdAt: "", runId, memberId, streaming });
const user = (id: string): ChatMessage => ({ id, role: "user", text: id, createdAt: "" });
// The same input recorded for one member that took it.
const input = (id: string, memberId: string, createdAt = "now"): ChatMessage =>
  ({ id, role: "user", text: "more", createdAt, runId: "r1", memberId });

describe("group_chat_messages", () => {
  test.each([
    ["interleaved members of one run", [agent("a1", "A"), agent("b1", "B"), agent("a2", "A")], [["a1", "a2"], ["b1"]]],
    ["a user message closes the open groups", [agent("a1", "A"), user("u"), agent("a2", "A")], [["a1"], ["u"], ["a2"]]],
    ["another run opens its own group", [agent("a1", "A", "r1"), agent("a2", "A", "r2")], [["a1"], ["a2"]]],
    [
      "one input taken by two members shows once; the same text sent again stands apart",
      [input("u1", "A"), input("u2", "B"), agent("a1", "A"), input("u3", "A"), input("u4", "A", "later")],
      [["u1", "u2"], ["a1"], ["u3"], ["u4"]],
    ],
    [
      "an assistant message without a member stands alone and closes groups",
      [agent("a1", "A"), { ...agent("x", "A"), memberId: undefined }, agent("a2", "A")],
      [["a1"], ["x"], ["a2"]],
    ],
  ])("%s", (_name, messages, expected) => {
    expect(group_chat_messages(messages).map((group) => group.parts.map((part) => part.id))).toEqual(expected);
  });

  test("a group streams while any part streams and starts with its first message", () => {
    const [group] = group_chat_messages([agent("a1", "A"), agent("a2", "A", "r1", true)]);
    expect(group.streaming).toBe(true);
    expect(group.message.id).toBe("a1");
  });

  test("keeps the earlier group objects whose messages are all the same objects", () => {
    const [a1, a2, u, b1] = [agent("a1", "A"), agent("a2", "A"), user("u"), agent("b1", "B")];
    const before = group_chat_messages([a1, a2, u, b1]);
    const grown = { ...b1, text: "b1 and more" };
    const after = group_chat_messages([a1, a2, u, grown, agent("b2", "B")], before);
    expect(after.map((group, index) => group === before[index])).toEqual([true, true, false]);
    expect(after[2].parts).toEqual([grown, expect.objectContaining({ id: "b2" })]);
    expect(group_chat_messages([a1, u, b1], before)[0]).not.toBe(before[0]);
  });

  // A conversation as live events change it: a message appended, one replaced
  // by a grown copy, one removed. Each regrouping from the groups before gives
  // what grouping from scratch gives, and keeps every group whose messages stayed.
  test("regrouping a changed list keeps what stayed and equals grouping it afresh", () => {
    let made = 0;
    // Kinds 4 and 5: one input as member A and member B took it.
    const fresh = (kind: number): ChatMessage => {
      made += 1;
      if (kind >= 4) return input(`i${made}`, kind === 4 ? "A" : "B");
      return kind === 0 ? user(`u${made}`) : agent(`m${made}`, kind === 1 ? "A" : "B", kind === 3 ? "r2" : "r1");
    };
    const change = fc.tuple(fc.constantFrom("append", "replace", "remove"), fc.integer({ min: 0, max: 5 }), fc.nat());
    fc.assert(fc.property(fc.array(change, { maxLength: 25 }), (changes) => {
      let messages: ChatMessage[] = [];
      let groups = group_chat_messages(messages);
      for (const [kind, which, at] of changes) {
        const index = messages.length === 0 ? 0 : at % messages.length;
        if (kind === "append" || messages.length === 0) messages = [...messages, fresh(which)];
        else if (kind === "replace") messages = messages.map((message, position) => position === index ? { ...message, text: `${message.text}+` } : message);
        else messages = messages.filter((_message, position) => position !== index);
        const regrouped = group_chat_messages(messages, groups);
        expect(regrouped).toEqual(group_chat_messages(messages));
        for (const group of regrouped) {
          const before = groups.find((each) => each.message === group.message && each.parts.length === group.parts.length
            && each.parts.every((part, position) => part === group.parts[position]));
          if (before !== undefined) expect(group).toBe(before);
        }
        groups = regrouped;
      }
    }), { numRuns: 200 });
  });
});
