// @vitest-environment node
import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { assign, deep_freeze, map_shared, memo_by_identity, replace_at, with_task } from "./identity";
import type { TaskRecord } from "./snapshot";
import { snapshot, task } from "../test-support/snapshots";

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
    // Only the patch's own fields count, not what its prototype carries.
    const inherited = Object.assign(Object.create({ d: "y" }) as Partial<typeof record>, { a: 1 });
    expect(assign(record, inherited)).toBe(record);
    expect(assign(record, Object.assign(Object.create({ d: "y" }) as Partial<typeof record>, { a: 3 }))).toEqual({ a: 3, b: { c: 2 }, d: "x" });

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

  it("with_task changes one task, and returns the very snapshot when nothing changes", () => {
    const titles = fc.array(fc.constantFrom("a", "b", "c"), { maxLength: 6 });
    fc.assert(fc.property(titles, fc.constantFrom("t0", "t3", "missing"), fc.constantFrom("a", "b"), (names, id, title) => {
      const before = snapshot(names.map((name, index) => task(`t${index}`, { title: name })));
      const retitle = (record: TaskRecord) => assign(record, { title });
      const after = with_task(before, id, retitle);
      const target = before.tasks.find((record) => record.id === id);
      if (target === undefined || target.title === title) expect(after).toBe(before);
      else expect(after.tasks.map((record) => record.title)).toEqual(before.tasks.map((record) => (record === target ? title : record.title)));
      after.tasks.forEach((record, index) => record.id !== id && expect(record).toBe(before.tasks[index]));
    }));
  });

  it("memo_by_identity computes once per key object", () => {
    const computed: object[] = [];
    const size = memo_by_identity((key: { n: number }) => {
      computed.push(key);
      return key.n * 2;
    });
    const one = { n: 1 };
    expect([size(one), size(one), size({ n: 1 })]).toEqual([2, 2, 2]);
    expect(computed).toHaveLength(2);
  });
});
