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
