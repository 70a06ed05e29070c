import { describe, expect, it } from "vitest";
import type { EventPageAnswer } from "../shell/workspace_commands";
import { PAGE_EVENTS, PAGES_IN_FLIGHT, walk_history } from "./history_pages";

// The stored history as the native command pages it: at most PAGE_EVENTS
// events and, past the first, at most `budget` in size.
function stored(sizes: readonly number[], budget: number) {
  return (after: number, given: number | null): EventPageAnswer<number> => {
    const through = given ?? sizes.length - 1;
    const events: number[] = [];
    let total = 0;
    for (let position = after + 1; position <= through && position < sizes.length && events.length < PAGE_EVENTS; position += 1) {
      total += sizes[position];
      if (events.length > 0 && total > budget) break;
      events.push(position);
    }
    const last = events.at(-1) ?? after;
    return { events, through, next: after < last && last < through ? last : null };
  };
}

// Answers held until released, in any order.
function held(answer: (after: number, through: number | null) => EventPageAnswer<number>) {
  const waiting: { release: () => void }[] = [];
  let in_flight = 0;
  let most = 0;
  const read = (after: number, through: number | null) => new Promise<EventPageAnswer<number>>((resolve) => {
    in_flight += 1;
    most = Math.max(most, in_flight);
    waiting.push({ release: () => { in_flight -= 1; resolve(answer(after, through)); } });
  });
  return { read, waiting, most: () => most };
}

describe("walking a history several pages at a time", () => {
  it.each([
    ["one page", 10],
    ["even pages", PAGE_EVENTS * 5 + 1],
    ["pages cut short by their size", PAGE_EVENTS * 7 + 13],
  ])("hands on every event once, in order, whatever order the answers come in (%s)", async (_name, count) => {
    const sizes = Array.from({ length: count }, (_, position) => (position % 97 === 5 ? 60 : 1));
    const source = held(stored(sizes, 100));
    const seen: number[] = [];
    const walk = walk_history(source.read, new AbortController().signal, (page) => seen.push(...page));
    let done = false;
    void walk.then(() => { done = true; });
    while (!done) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      // The newest request answers first.
      source.waiting.pop()?.release();
    }
    expect(seen).toEqual(sizes.map((_, position) => position));
    if (count > PAGE_EVENTS * 2) expect(source.most()).toBeGreaterThan(1);
    expect(source.most()).toBeLessThanOrEqual(PAGES_IN_FLIGHT);
  });
});
