import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { assign, deep_freeze, map_shared, replace_at } from "./identity";

describe("identity helpers", () => {
  const record = deep_freeze({ a: 1, b: { c: 2 }, d: "x" });
  const list = deep_freeze([{ n: 1 }, { n: 2 }, { n: 3 }]);

  it("return their very input when nothing changes", () => {
    expect(assign(record, { a: 1, b: record.b })).toBe(record);
    expect(assign(record, {})).toBe(record);
    expect(map_shared(list, (item) => item)).toBe(list);
    expect(replace_at(list, 1, list[1])).toBe(list);
  });

  it("copy only what changed and never mutate", () => {
    const next = assign(record, { a: 2 });
    expect(next).toEqual({ a: 2, b: { c: 2 }, d: "x" });
    expect(next.b).toBe(record.b);
    expect(assign(record, { d: undefined })).toEqual({ a: 1, b: { c: 2 } });

    const mapped = map_shared(list, (item) => (item.n === 2 ? { n: 20 } : item));
    expect(mapped.map((item) => item.n)).toEqual([1, 20, 3]);
    expect(mapped[0]).toBe(list[0]);
    expect(mapped[2]).toBe(list[2]);
    expect(replace_at(list, 0, { n: 9 })[1]).toBe(list[1]);
  });

  it("map_shared agrees with Array.map and shares unchanged elements", () => {
    fc.assert(fc.property(fc.array(fc.integer()), fc.integer({ min: 2, max: 5 }), (numbers, divisor) => {
      const items = deep_freeze(numbers.map((n) => ({ n })));
      const change = (item: { n: number }) => (item.n % divisor === 0 ? { n: item.n + 1 } : item);
      const mapped = map_shared(items, change);
      expect(mapped.map((item) => item.n)).toEqual(items.map((item) => change(item).n));
      if (items.every((item) => change(item) === item)) expect(mapped).toBe(items);
    }));
  });
});
