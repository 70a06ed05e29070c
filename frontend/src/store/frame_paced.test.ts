// @vitest-environment node
import { describe, expect, test } from "vitest";
import { frame_paced } from "./frame_paced";

// A source whose changes the test makes, and a clock whose frames it runs.
function fixture() {
  const source_listeners = new Set<() => void>();
  const source = (listener: () => void) => {
    source_listeners.add(listener);
    return () => source_listeners.delete(listener);
  };
  let frames = new Map<number, () => void>();
  let next = 1;
  const clock = {
    request: (callback: () => void) => {
      frames.set(next, callback);
      return next++;
    },
    cancel: (handle: number) => frames.delete(handle),
  };
  const run_frame = () => {
    const due = frames;
    frames = new Map();
    for (const callback of due.values()) callback();
  };
  const change = () => source_listeners.forEach((listener) => listener());
  return { paced: frame_paced(source, clock), source_listeners, frames: () => frames.size, run_frame, change };
}

describe("changes told once per frame", () => {
  test("many changes in one frame reach each listener once, at the frame", () => {
    const { paced, run_frame, change, frames } = fixture();
    const told: string[] = [];
    paced(() => told.push("a"));
    paced(() => told.push("b"));
    change();
    change();
    change();
    expect(told).toEqual([]);
    expect(frames()).toBe(1);
    run_frame();
    expect(told).toEqual(["a", "b"]);
    run_frame();
    expect(told).toEqual(["a", "b"]);
  });

  test("no frame is asked for without a change, nor kept once nobody listens", () => {
    const { paced, source_listeners, run_frame, change, frames } = fixture();
    const told: number[] = [];
    const stop_first = paced(() => told.push(1));
    const stop_second = paced(() => told.push(2));
    expect(frames()).toBe(0);
    expect(source_listeners.size).toBe(1);
    change();
    stop_first();
    run_frame();
    expect(told).toEqual([2]);
    change();
    stop_second();
    expect(frames()).toBe(0);
    expect(source_listeners.size).toBe(0);
    // Listening again subscribes again.
    paced(() => told.push(3));
    change();
    run_frame();
    expect(told).toEqual([2, 3]);
  });
});
