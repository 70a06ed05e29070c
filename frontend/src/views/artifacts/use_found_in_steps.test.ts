import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import { createElement } from "react";
import type { TaskRecord } from "../../state";
import { reply, task_of } from "../../test-support/artifact_fixtures";
import { stepwise_hook, steps_in_slices } from "./use_found_in_steps";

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

// Ten steps of 5 ms each on a clock that moves only with them; `begun` counts
// the steps begun so far.
function ten_steps(): { readonly steps: Iterator<void>; readonly begun: () => number } {
  let clock = 0;
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  let begun = 0;
  const steps = (function* () {
    for (let step = 0; step < 10; step += 1) {
      clock += 5;
      begun += 1;
      yield;
    }
  })();
  return { steps, begun: () => begun };
}

describe("work in slices between frames", () => {
  // Slices chained by timers alone kept the engine from drawing its frames.
  it("runs one slice after each painted frame, however long the timers run between them", async () => {
    const done = vi.fn();
    // Two steps fit a slice.
    const { steps, begun } = ten_steps();
    steps_in_slices(steps, done);
    const after_each_frame: number[] = [];
    for (let frame = 0; frame < 6; frame += 1) {
      await draw_frame();
      await vi.advanceTimersByTimeAsync(100);
      after_each_frame.push(begun());
    }
    expect(after_each_frame).toEqual([2, 4, 6, 8, 10, 10]);
    expect(done).toHaveBeenCalledTimes(1);
  });

  // With slices run right after each frame, the engine let a long history's
  // link reading grow its heap to about twice the size before collecting it.
  it("pauses as long as a slice ran, and until a frame is drawn, before the next", async () => {
    const { steps, begun } = ten_steps();
    steps_in_slices(steps, () => undefined);
    const seen: number[] = [];
    await draw_frame();
    seen.push(begun());
    // A frame at once: the pause still runs out first.
    await draw_frame();
    seen.push(begun());
    await vi.advanceTimersByTimeAsync(10);
    seen.push(begun());
    // No frame during the pause: the next slice waits for one.
    await vi.advanceTimersByTimeAsync(100);
    seen.push(begun());
    await draw_frame();
    seen.push(begun());
    expect(seen).toEqual([2, 2, 4, 4, 6]);
  });

  // A hidden window draws no frames: each slice waited for the fallback timer
  // meant for frames that never come, a long history's reading thirty times
  // as long.
  it("runs the slices one task after another while the window is hidden", async () => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const done = vi.fn();
    steps_in_slices(ten_steps().steps, done);
    await vi.advanceTimersByTimeAsync(10);
    expect([frames.length, done.mock.calls.length]).toEqual([0, 1]);
  });
});

// A streaming task's records come four times a second; what is found of
// each mostly stays the same, and the view showing it is drawn again only
// where it changed.
describe("what a hook finds in steps", () => {
  it.each([
    ["the same as shown", 3, 1],
    ["another", 4, 2],
  ])("draws the view again for a newer record once found, when it found %s", async (_name, second_count, draws_after) => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const found = new WeakMap<TaskRecord, number>();
    const counts = new Map<TaskRecord, number>();
    const use_count = stepwise_hook<number>({
      kept: (task) => found.get(task),
      at_once: () => 0,
      steps: function* (task) {
        yield;
        found.set(task, counts.get(task)!);
        return counts.get(task)!;
      },
    });
    let draws = 0;
    function Count({ task }: { readonly task: TaskRecord }) {
      draws += 1;
      return createElement("span", null, use_count(task, "en") ?? "…");
    }
    // Replies too long to read as the view is drawn.
    const first = task_of([reply("a", "x".repeat(5000))]);
    const second = task_of([reply("a", "y".repeat(5000))]);
    counts.set(first, 3).set(second, second_count);
    const view = render(createElement(Count, { task: first }));
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(view.container.textContent).toBe("3");
    view.rerender(createElement(Count, { task: second }));
    expect(view.container.textContent).toBe("3");
    draws = 0;
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect([draws, view.container.textContent]).toEqual([draws_after - 1, String(second_count)]);
    view.unmount();
  });
});
