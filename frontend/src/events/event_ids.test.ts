import { describe, expect, it } from "vitest";
import type { RuntimeEvent } from "../state";
import { extends_events, register_appended } from "./event_ids";
import { runtime_event } from "../test-support/event_fixtures";

// `base` grown by appending, one event a step, as live events make their lists.
function grown(base: readonly RuntimeEvent[], steps: number): readonly RuntimeEvent[] {
  let list = base;
  for (let step = 0; step < steps; step += 1) {
    const next = [...list, runtime_event("stdout", `line ${step}\n`)];
    register_appended(list, next);
    list = next;
  }
  return list;
}

describe("extends_events", () => {
  const base = [runtime_event("stdout", "a\n"), runtime_event("stdout", "b\n")];
  const later = grown(base, 3);
  const much_later = grown(later, 100);
  const apart = grown(base, 3);
  const replaced = [base[0], runtime_event("stdout", "other\n"), ...later.slice(2)];

  it.each([
    ["a list made from it by live events", base, later, true],
    ["the same list", later, later, true],
    ["a list made from it by more live events than the links followed", base, much_later, true],
    ["an equal list made otherwise", base, [...base, runtime_event("stdout", "c\n")], true],
    ["a list that grew apart from the same list", later, apart, false],
    ["a shorter list", later, base, false],
    ["a list whose events before the end were replaced", base, replaced, false],
    ["the empty list", [], later, true],
  ])("%s", (_, prefix, list, expected) => {
    expect(extends_events(prefix, list)).toBe(expected);
  });
});

describe("the links between appended lists", () => {
  it("keep no earlier list alive behind the newest one", async () => {
    // The collector is reached through node's own modules, which the page's types do not know.
    const v8 = (await import(/* @vite-ignore */ "node:" + "v8")) as { setFlagsFromString(flags: string): void };
    const vm = (await import(/* @vite-ignore */ "node:" + "vm")) as { runInNewContext(code: string): unknown };
    v8.setFlagsFromString("--expose-gc");
    const collect = vm.runInNewContext("gc") as () => void;
    let first: RuntimeEvent[] | undefined = [runtime_event("stdout", "first\n")];
    const earlier = new WeakRef(first);
    const newest = grown(first, 3);
    first = undefined;
    // A weak reference holds its target until the current job ends.
    await new Promise((resolve) => setTimeout(resolve, 0));
    collect();
    expect([earlier.deref(), newest.length]).toEqual([undefined, 4]);
  });
});
