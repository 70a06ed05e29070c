// @vitest-environment node
import { describe, expect, it } from "vitest";
import { append_events, starts_with_events, type EventList } from "./event_list";
import type { RuntimeEvent } from "./snapshot";

const event = (id: string): RuntimeEvent =>
  ({ id, taskId: "t", runId: "r", memberId: "m", timestamp: "2026-01-01T00:00:00.000Z", kind: "stdout", text: `${id}\n` });
const ids = (list: EventList) => [...list].map((each) => each.id);

describe("event lists grown by appending", () => {
  // A stored list, appended to twice, then a second change appended to the first list again.
  const stored = [event("a"), event("b")];
  const one = append_events(stored, [event("c")]);
  const two = append_events(one, [event("d"), event("e")]);
  const apart = append_events(one, [event("x")]);
  const later = append_events(two, [event("f")]);

  it("leave every earlier list as it was", () => {
    expect(ids(stored as EventList)).toEqual(["a", "b"]);
    expect(ids(one)).toEqual(["a", "b", "c"]);
    expect(ids(two)).toEqual(["a", "b", "c", "d", "e"]);
    expect(ids(apart)).toEqual(["a", "b", "c", "x"]);
    expect(ids(later)).toEqual(["a", "b", "c", "d", "e", "f"]);
    expect(append_events(two, [])).toBe(two);
  });

  it("read as arrays of their events read", () => {
    const array = two.slice();
    const reads: [string, (list: EventList) => unknown][] = [
      ["length", (list) => list.length],
      ["at", (list) => [list.at(0), list.at(4), list.at(5), list.at(-1), list.at(-5), list.at(-6)]],
      ["slice", (list) => [list.slice(1), list.slice(-2), list.slice(1, -1), list.slice(3, 99), list.slice(4, 2)]],
      ["map", (list) => list.map((each, index) => `${index}${each.id}`)],
      ["filter", (list) => list.filter((_, index) => index % 2 === 0)],
      ["some, every", (list) => [list.some((each) => each.id === "e"), list.some((each) => each.id === "f"), list.every((each) => each.kind === "stdout")]],
      ["find", (list) => [list.find((each) => each.id > "b"), list.findIndex((each) => each.id === "d"), list.findIndex((each) => each.id === "f")]],
      ["forEach", (list) => {
        const seen: string[] = [];
        list.forEach((each, index) => seen.push(`${index}${each.id}`));
        return seen;
      }],
      ["iteration", (list) => [...list]],
      ["JSON", (list) => JSON.parse(JSON.stringify({ list })) as unknown],
    ];
    for (const [, read] of reads) expect(read(two)).toEqual(read(array));
  });

  it.each<[string, EventList, EventList, boolean]>([
    ["a list and its own start", later, one, true],
    ["a stored list and a list appended to it", one, stored, true],
    ["a list and a longer one", one, two, false],
    ["two lists grown apart", apart, two.slice(0, 4), false],
    ["a list and an equal copy of it", two, two.slice(), true],
    ["a list and another of its length", two, [...one, event("d"), event("z")], false],
  ])("tell whether %s begin alike", (_name, list, prefix, expected) => {
    expect(starts_with_events(list, prefix)).toBe(expected);
  });
});
