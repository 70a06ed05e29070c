// Work that must not hold back the frame about to be drawn (a save of a task
// just made ready, megabytes to serialise) runs once that frame is painted:
// in a task after the next animation frame. A hidden window draws no frames,
// so a short timer stands in for the frame there.
const HIDDEN_WINDOW_FALLBACK_MS = 250;

export function after_next_paint(work: () => void): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    work();
  };
  const fallback = setTimeout(run, HIDDEN_WINDOW_FALLBACK_MS);
  if (typeof requestAnimationFrame !== "function") return;
  requestAnimationFrame(() => setTimeout(() => {
    clearTimeout(fallback);
    run();
  }, 0));
}
