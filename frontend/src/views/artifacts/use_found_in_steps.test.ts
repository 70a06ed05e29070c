import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { steps_in_slices } from "./use_found_in_steps";

// Frames come when the test draws them; time moves only when the test moves it.
let frames: FrameRequestCallback[] = [];
const draw_frame = async () => {
  for (const frame of frames.splice(0)) frame(performance.now());
  await vi.advanceTimersByTimeAsync(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  frames = [];
});

describe("work in slices between frames", () => {
  // Slices chained by timers alone kept the engine from drawing its frames.
  it("runs one slice after each painted frame, however long the timers run between them", async () => {
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    const done = vi.fn();
    let steps_run = 0;
    // Ten steps of 5 ms: two fit a slice.
    const steps = (function* () {
      for (let step = 0; step < 10; step += 1) {
        clock += 5;
        steps_run += 1;
        yield;
      }
    })();
    steps_in_slices(steps, done);
    const after_each_frame: number[] = [];
    for (let frame = 0; frame < 6; frame += 1) {
      await draw_frame();
      await vi.advanceTimersByTimeAsync(100);
      after_each_frame.push(steps_run);
    }
    expect(after_each_frame).toEqual([2, 4, 6, 8, 10, 10]);
    expect(done).toHaveBeenCalledTimes(1);
  });

  // A hidden window draws no frames: each slice waited for the fallback timer
  // meant for frames that never come, a long history's reading thirty times
  // as long.
  it("runs the slices one task after another while the window is hidden", async () => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => clock);
    const done = vi.fn();
    const steps = (function* () {
      for (let step = 0; step < 10; step += 1) {
        clock += 5;
        yield;
      }
    })();
    steps_in_slices(steps, done);
    await vi.advanceTimersByTimeAsync(10);
    expect([frames.length, done.mock.calls.length]).toEqual([0, 1]);
  });
});
