// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AfterChanges, PASS_INTERVAL_MS } from "./after_changes";

function source() {
  const listeners = new Set<() => void>();
  return {
    listeners,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    change: () => listeners.forEach((listener) => listener()),
  };
}

describe("AfterChanges", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("makes each pass once after a burst of changes, on one timer", () => {
    const changes = source();
    const after = new AfterChanges(changes.subscribe);
    const made: string[] = [];
    after.add(() => made.push("history"));
    after.add(() => made.push("replies"));
    expect(vi.getTimerCount()).toBe(1);
    vi.runAllTimers();
    expect(made).toEqual(["history", "replies"]);
    made.length = 0;
    changes.change();
    changes.change();
    changes.change();
    expect(vi.getTimerCount()).toBe(1);
    vi.runAllTimers();
    expect(made).toEqual(["history", "replies"]);
  });

  it("keeps the other passes when one is removed, and lets go of the source with the last", () => {
    const changes = source();
    const after = new AfterChanges(changes.subscribe);
    const made: string[] = [];
    const stop_history = after.add(() => made.push("history"));
    const stop_replies = after.add(() => {
      made.push("replies");
      // A pass that removes another before its turn: that one is not made.
      stop_history();
    });
    vi.runAllTimers();
    expect(made).toEqual(["history", "replies"]);
    made.length = 0;
    changes.change();
    vi.runAllTimers();
    expect(made).toEqual(["replies"]);
    changes.change();
    stop_replies();
    vi.runAllTimers();
    expect(made).toEqual(["replies"]);
    expect(changes.listeners.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("makes its passes at most once an interval while changes keep coming, and at once after a quiet spell", () => {
    const changes = source();
    const after = new AfterChanges(changes.subscribe);
    let passes = 0;
    after.add(() => (passes += 1));
    vi.advanceTimersByTime(0);
    expect(passes).toBe(1);
    // Two hundred changes a second for a second.
    for (let change = 0; change < 200; change += 1) {
      changes.change();
      vi.advanceTimersByTime(5);
    }
    vi.advanceTimersByTime(PASS_INTERVAL_MS);
    expect(passes).toBeGreaterThanOrEqual(10);
    expect(passes).toBeLessThanOrEqual(12);
    const settled = passes;
    vi.advanceTimersByTime(10 * PASS_INTERVAL_MS);
    changes.change();
    vi.advanceTimersByTime(0);
    expect(passes).toBe(settled + 1);
  });
});
