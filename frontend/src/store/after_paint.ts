// Work that must not hold back the frame about to be drawn (a save of a task
// just made ready, megabytes to serialise) runs once that frame is painted:
// in a task after the next animation frame, or after the `frames`th when what
// is drawn takes that many to settle. A hidden window draws no frames, so a
// short timer stands in for them there. A shown window busy drawing (a long
// history's first frame on a loaded machine) may take longer than that short
// timer for its frame; its timer only guards against frames that never come.
const HIDDEN_WINDOW_FALLBACK_MS = 250;
const SHOWN_WINDOW_FALLBACK_MS = 3000;

function fallback_ms(): number {
  return typeof document !== "undefined" && document.visibilityState === "visible" ? SHOWN_WINDOW_FALLBACK_MS : HIDDEN_WINDOW_FALLBACK_MS;
}

export function after_next_paint(work: () => void, frames = 1): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    work();
  };
  const fallback = setTimeout(run, fallback_ms());
  if (typeof requestAnimationFrame !== "function") return;
  const frame = (left: number) => requestAnimationFrame(() => {
    if (left > 1) {
      frame(left - 1);
      return;
    }
    setTimeout(() => {
      clearTimeout(fallback);
      run();
    }, 0);
  });
  frame(frames);
}

// Settles once the frame about to be drawn is painted, at once where the page
// draws no frames (a hidden window, or none at all): what follows it then
// starts a frame of its own instead of adding to that one.
export function frame_painted(): Promise<void> {
  if (!draws_frames()) return Promise.resolve();
  return new Promise((resolve) => after_next_paint(resolve));
}

// Runs `work` in a task of its own once the next frame is painted, or in the
// next task where the page draws no frames: work done a slice at a time so
// takes at most one slice a frame, and each slice's result is drawn before
// the next begins.
export function after_frame(work: () => void): void {
  if (draws_frames()) after_next_paint(work);
  else setTimeout(work, 0);
}

// Runs `work` in a task of its own `pause_ms` from now, once a frame has
// been drawn since (in the next task where the page draws no frames): slices
// of work so paced leave the page idle about as long as they ran, and a frame
// is drawn between any two. With slices run right after each frame instead,
// the engine let a long history's link reading grow its heap to about twice
// the size before collecting it.
export function after_pause_and_frame(work: () => void, pause_ms: number): void {
  if (!draws_frames()) {
    setTimeout(work, 0);
    return;
  }
  let drawn = false;
  requestAnimationFrame(() => {
    drawn = true;
  });
  setTimeout(() => (drawn ? work() : after_next_paint(work)), pause_ms);
}

// A hidden window draws no frames: work waiting on one would wait for the
// fallback timer instead, slice after slice.
function draws_frames(): boolean {
  return typeof requestAnimationFrame === "function" && typeof document !== "undefined" && document.visibilityState === "visible";
}
