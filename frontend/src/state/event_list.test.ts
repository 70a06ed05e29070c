// @vitest-environment node
import { describe, expect, it } from "vitest";
import { append_events, holds_event_id, starts_with_events, type EventList } from "./event_list";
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

// `base` grown by appending, one event a step, as live events make their lists.
function grown(base: EventList, steps: number): EventList {
  let list = base;
  for (let step = 0; step < steps; step += 1) list = append_events(list, [event(`line ${step}`)]);
  return list;
}

// `base` copied again and again: each step appends to a list its store has grown past.
function copied(base: EventList, steps: number): EventList {
  let list = base;
  for (let step = 0; step < steps; step += 1) {
    append_events(list, [event(`left ${step}`)]);
    list = append_events(list, [event(`kept ${step}`)]);
  }
  return list;
}

describe("whether a list begins with an earlier one", () => {
  const base = [event("a"), event("b")];
  const later = grown(base, 3);
  const apart = grown(base, 3);
  const replaced = [base[0], event("other"), ...later.slice(2)];

  it.each<[string, EventList, EventList, boolean]>([
    ["a list made from it by live events", base, later, true],
    ["the same list", later, later, true],
    ["a list copied from copies of it more times than the links followed", base, copied(base, 100), true],
    ["a list copied from a list made from it", later, copied(grown(later, 2), 3), true],
    ["an equal list made otherwise", base, [...base, event("c")], true],
    ["a list that grew apart from the same list", later, apart, false],
    ["a list copied from one that grew apart", apart, copied(later, 2), false],
    ["a shorter list", later, base, false],
    ["a list whose events before the end were replaced", base, replaced, false],
    ["the empty list", [], later, true],
  ])("%s", (_, prefix, list, expected) => {
    expect(starts_with_events(list, prefix)).toBe(expected);
  });

  it("keeps no list a store was copied from alive behind the newest one", async () => {
    // The collector is reached through node's own modules, which the page's types do not know.
    const v8 = (await import(/* @vite-ignore */ "node:" + "v8")) as { setFlagsFromString(flags: string): void };
    const vm = (await import(/* @vite-ignore */ "node:" + "vm")) as { runInNewContext(code: string): unknown };
    v8.setFlagsFromString("--expose-gc");
    const collect = vm.runInNewContext("gc") as () => void;
    let first: RuntimeEvent[] | undefined = [event("first")];
    const earlier = new WeakRef(first);
    const newest = copied(grown(first, 3), 2);
    first = undefined;
    // A weak reference holds its target until the current job ends.
    await new Promise((resolve) => setTimeout(resolve, 0));
    collect();
    expect([earlier.deref(), newest.length]).toEqual([undefined, 6]);
  });
});

describe("the event ids a list holds", () => {
  // A thousand events with the id of the hundredth again at 900, indexed as
  // the store grows its index, and lists that read it to different lengths.
  const events = Array.from({ length: 1000 }, (_, index) => event(index === 900 ? "e100" : `e${index}`));
  const store = append_events(events.slice(0, 1), events.slice(1));
  const shorter = (length: number) => append_events(events.slice(0, 1), events.slice(1, length));
  const one_by_one = events.slice(1).reduce<EventList>((list, each) => append_events(list, [each]), events.slice(0, 1));
  const at_50 = append_events(events.slice(0, 1), events.slice(1, 50));
  const at_500 = grown(at_50, 450);
  const apart = append_events(at_50, [event("x")]);

  it.each<[string, EventList, string, boolean]>([
    ["a plain array, an id it holds", events, "e999", true],
    ["a plain array, an id it lacks", events, "e900", false],
    ["a damaged list, an event without an id", [event("a"), { ...event("b"), id: undefined as unknown as string }], "b", false],
    ["a store appended at once, its first and last", store, "e0", true],
    ["a store appended at once, its last", store, "e999", true],
    ["a store grown one event at a time, an id from the middle", one_by_one, "e537", true],
    ["a store, an id it lacks", one_by_one, "x", false],
    ["a list read shorter than its store, an id after its end", at_50, "e300", false],
    ["a list read shorter than its store, its own last", at_50, "e49", true],
    ["a list read shorter, an id duplicated after its end", shorter(150), "e100", true],
    ["a list read shorter, before an id duplicated after its end", at_50, "e100", false],
    ["a list grown apart, its own event", apart, "x", true],
    ["the list it grew apart from, that event", at_500, "x", false],
    ["a list grown apart, an event of the other list", apart, "e300", false],
  ])("%s", (_, list, id, expected) => {
    expect(holds_event_id(list, id)).toBe(expected);
  });

  it("follows a plain array that grew after it was asked about, and a store copied from it", () => {
    const pages = [event("p0"), event("p1")];
    expect(holds_event_id(pages, "p2")).toBe(false);
    pages.push(event("p2"));
    const live = append_events(pages, [event("l0")]);
    expect(["p0", "p2", "l0"].map((id) => holds_event_id(live, id))).toEqual([true, true, true]);
    expect(["p2", "l0"].map((id) => holds_event_id(pages, id))).toEqual([true, false]);
  });
});
