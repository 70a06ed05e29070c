// @vitest-environment node
import { describe, expect, test } from "vitest";
import { new_interest, ParseQueue, set_visible, type Interest } from "./parse_queue";
import { TreeCache } from "./tree_cache";

describe("the order blocks are parsed in", () => {
  // Blocks asked for in the order given; then the changes; then the order served.
  type Change = ["hide" | "show" | "cancel", string];
  test.each<[string, string[], Change[], string[]]>([
    ["the newest first", ["a", "b", "c"], [], ["c", "b", "a"]],
    ["in view before out of it", ["a", "b", "c"], [["hide", "c"], ["hide", "b"]], ["a", "c", "b"]],
    ["one come back into view counts as newest", ["a", "b", "c"], [["hide", "a"], ["show", "a"]], ["a", "c", "b"]],
    ["those no longer drawn are dropped", ["a", "b", "c"], [["cancel", "b"], ["cancel", "c"]], ["a"]],
    ["out of view and dropped together", ["a", "b", "c", "d"], [["hide", "d"], ["cancel", "c"], ["hide", "a"]], ["b", "d", "a"]],
  ])("%s", (_, asked, changes, served) => {
    const queue = new ParseQueue<string>();
    const interests = new Map<string, Interest>();
    for (const block of asked) {
      const interest = new_interest();
      interests.set(block, interest);
      queue.push(block, interest);
    }
    for (const [change, block] of changes) {
      const interest = interests.get(block)!;
      if (change === "cancel") interest.cancelled = true;
      else set_visible(interest, change === "show");
    }
    const order: string[] = [];
    const dropped: string[] = [];
    for (let next = queue.take((each) => dropped.push(each)); next !== undefined; next = queue.take((each) => dropped.push(each))) {
      order.push(next);
    }
    expect(order).toEqual(served);
    const cancelled = changes.filter(([change]) => change === "cancel").map(([, block]) => block);
    expect([...dropped].sort()).toEqual(cancelled.sort());
  });

  test("a block asked for while others wait goes before them", () => {
    const queue = new ParseQueue<string>();
    queue.push("old", new_interest());
    queue.push("older hidden", new_interest(false));
    expect(queue.take(() => undefined)).toBe("old");
    queue.push("new", new_interest());
    expect(queue.take(() => undefined)).toBe("new");
    expect(queue.take(() => undefined)).toBe("older hidden");
  });
});

describe("the parsed blocks kept", () => {
  test("a message drawn again keeps its blocks, and the one drawn least recently goes first, whole", () => {
    const cache = new TreeCache<string>(1200);
    const text = (char: string) => char.repeat(300);
    cache.set("first", text("a"), "A");
    cache.set("first", text("b"), "B");
    cache.set("second", text("c"), "C");
    // The first is drawn again: the second is now the least recent.
    expect(cache.get("first", text("a"))).toBe("A");
    cache.set("third", text("d"), "D");
    expect(cache.get("second", text("c"))).toBeUndefined();
    expect([cache.get("first", text("a")), cache.get("first", text("b")), cache.get("third", text("d"))]).toEqual(["A", "B", "D"]);
  });

  test("a message longer than the bound keeps its blocks while it is the one drawn", () => {
    const cache = new TreeCache<string>(100);
    cache.set("before", "x", "X");
    for (let index = 0; index < 5; index += 1) cache.set("long", `${index}`.repeat(200), `${index}`);
    expect(cache.get("before", "x")).toBeUndefined();
    expect(cache.get("long", "0".repeat(200))).toBe("0");
    expect(cache.get("long", "4".repeat(200))).toBe("4");
  });
});
