import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { after_frame, after_next_paint, frame_painted, frame_room } from "./after_paint";

// Frames come when the test draws them; time moves only when the test moves it.
let frame_callbacks: FrameRequestCallback[] = [];
const draw_frame = () => {
  const due = frame_callbacks;
  frame_callbacks = [];
  for (const callback of due) callback(performance.now());
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frame_callbacks.push(callback));
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  frame_callbacks = [];
});

describe("work after the next paint", () => {
  const settled = async (work: () => void) => {
    expect(work).toHaveBeenCalledTimes(1);
    // Frames and timers that come after do not run it again.
    draw_frame();
    await vi.advanceTimersByTimeAsync(5000);
    expect(work).toHaveBeenCalledTimes(1);
  };

  // A busy shown window draws its frames late: the work still waits for them,
  // and runs in a task of its own after the last.
  it.each([
    { frames: 1, frames_at: [1000] },
    { frames: 2, frames_at: [400, 900] },
  ])("in a shown window waits for $frames frame(s), drawn at $frames_at ms", async ({ frames, frames_at }) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    const work = vi.fn();
    after_next_paint(work, frames);
    let now = 0;
    for (const at of frames_at) {
      await vi.advanceTimersByTimeAsync(at - now);
      now = at;
      expect(work).not.toHaveBeenCalled();
      draw_frame();
    }
    expect(work).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    await settled(work);
  });

  // A hidden window draws no frames: a short timer stands in for them; a
  // shown window whose frames never come still runs the work, later.
  it.each([
    { visibility: "hidden", ran_at: 250 },
    { visibility: "visible", ran_at: 3000 },
  ] as const)("in a $visibility window without frames runs at $ran_at ms", async ({ visibility, ran_at }) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue(visibility);
    const work = vi.fn();
    after_next_paint(work);
    await vi.advanceTimersByTimeAsync(ran_at - 1);
    expect(work).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await settled(work);
  });
});

// Parsing left for later and reading a reply's links each ran a slice after
// the same frame, and the frame after them took as long as all of them.
describe("slices of work after frames", () => {
  it("share the time between two frames: once slices took their allowance, the next waits for the frame after", async () => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    let now = 0;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const ran: string[] = [];
    const slice = (name: string, ms: number) => () => {
      ran.push(name);
      now += ms;
    };
    after_frame(slice("short", 2));
    after_frame(slice("long", 10));
    after_frame(slice("next", 10));
    // What the reader waits for (blocks in view parsed) goes whatever the others took.
    after_frame(slice("awaited", 10), true);
    const frame = async () => {
      now += 1;
      draw_frame();
      await vi.advanceTimersByTimeAsync(0);
    };
    await frame();
    expect(ran).toEqual(["short", "long", "awaited"]);
    await frame();
    expect(ran).toEqual(["short", "long", "awaited", "next"]);
  });
});

// A task's frame drawn in place of another page may take a whole frame's
// time to paint: work right after it made that frame long.
describe("room left in a frame", () => {
  it.each([
    { ran_ms: 5, at_once: true },
    { ran_ms: 30, at_once: false },
  ])("after a frame that has run $ran_ms ms, work goes at once: $at_once", async ({ ran_ms, at_once }) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    let now = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const painted = frame_painted();
    draw_frame();
    await vi.advanceTimersByTimeAsync(0);
    await painted;
    now += ran_ms;
    const work = vi.fn();
    void frame_room().then(work);
    await vi.advanceTimersByTimeAsync(0);
    expect(work).toHaveBeenCalledTimes(at_once ? 1 : 0);
    draw_frame();
    await vi.advanceTimersByTimeAsync(0);
    expect(work).toHaveBeenCalledTimes(1);
  });
});

// The blocks in view parsed late went right after the frame that first laid
// out and painted a task's conversation, and a reply's chips right after the
// frame painting their last batch: each held that frame past 50 ms. Under
// steady load every frame is long, and the text and the chips must still come.
describe("a slice after a frame that took most of its time", () => {
  it.each([
    { awaited: true, frames_ms: [5], runs_after: 1 },
    { awaited: true, frames_ms: [30, 5], runs_after: 2 },
    { awaited: true, frames_ms: [30, 30, 30, 30], runs_after: 3 },
    { awaited: false, frames_ms: [30, 5], runs_after: 2 },
    { awaited: false, frames_ms: [30, 30, 30, 30], runs_after: 3 },
  ])("awaited $awaited, after frames drawn in $frames_ms ms, runs after frame $runs_after", async ({ awaited, frames_ms, runs_after }) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    let now = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const work = vi.fn();
    after_frame(work, awaited);
    for (const [index, ms] of frames_ms.entries()) {
      draw_frame();
      now += ms;
      await vi.advanceTimersByTimeAsync(0);
      expect(work).toHaveBeenCalledTimes(index + 1 >= runs_after ? 1 : 0);
    }
  });
});
