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

// The time of the last frame begun, as its callbacks were told it.
let latest_frame = -1;
let gap = { frame: -1, spent: 0 };

export function after_next_paint(work: () => void, frames = 1): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    work();
  };
  const fallback = setTimeout(run, fallback_ms());
  if (typeof requestAnimationFrame !== "function") return;
  const frame = (left: number) => requestAnimationFrame((time) => {
    latest_frame = time;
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

// Settles once the frame about to be drawn is painted (or the `frames`th
// from now), at once where the page draws no frames (a hidden window, or none
// at all): what follows it then starts a frame of its own instead of adding
// to that one.
export function frame_painted(frames = 1): Promise<void> {
  if (!draws_frames()) return Promise.resolve();
  return new Promise((resolve) => after_next_paint(resolve, frames));
}

// A frame that has run this long leaves no room for a slice of work (a
// reply's end parsed, a history's pages read: some 10-25 ms) within 50 ms.
const FRAME_ROOM_MS = 20;

// Settles at once while the frame begun last (as this module saw it begin)
// has run less than FRAME_ROOM_MS, else once the next frame is painted: work
// that follows a frame whose own drawing took most of its time (a task's
// frame drawn in place of another page, painted whole) starts the next frame
// instead of adding to it.
export function frame_room(): Promise<void> {
  if (!draws_frames() || room_in_frame()) return Promise.resolve();
  return frame_painted();
}

function room_in_frame(): boolean {
  return latest_frame >= 0 && performance.now() - latest_frame < FRAME_ROOM_MS;
}

// Times a slice waits for the frame after when the frame just painted took
// most of its own: under steady load every frame may, and the text in view,
// the chips of a reply, must not wait for good.
const ROOM_WAITS = 2;

// Runs `work` in a task of its own once the next frame is painted, or in the
// next task where the page draws no frames: work done a slice at a time so
// takes at most one slice a frame, and each slice's result is drawn before
// the next begins. A slice of what the reader waits to see (`awaited`: the
// blocks in view parsed) runs after the frame whatever other slices took.
// No slice runs after a frame whose own drawing took most of its time (a
// task's conversation laid out and painted the first time, a batch of a
// reply's chips), a few frames at most: the slice and what it draws then
// held that frame past 50 ms.
export function after_frame(work: () => void, awaited = false, waits = ROOM_WAITS): void {
  if (!draws_frames()) setTimeout(work, 0);
  else after_next_paint(() => {
    if (waits > 0 && !room_in_frame()) after_frame(work, awaited, waits - 1);
    else slice_in_gap(work, awaited ? null : () => after_frame(work));
  });
}

// Work done a slice at a time by several parts of the page (parsing left for
// later, reading a reply's links) shares the time between two frames: once
// slices have taken this long since the last frame began, the next waits for
// the frame after (`again` asks for it as the slice was asked for; none, it
// goes whatever the others took). Each kept to a slice of its own, they ran
// one after another between the same two frames, which then took as long as
// all of them.
const SLICES_MS_BETWEEN_FRAMES = 8;
function slice_in_gap(work: () => void, again: (() => void) | null): void {
  if (gap.frame !== latest_frame) gap = { frame: latest_frame, spent: 0 };
  if (again !== null && gap.spent >= SLICES_MS_BETWEEN_FRAMES && draws_frames()) {
    again();
    return;
  }
  const started = performance.now();
  try {
    work();
  } finally {
    gap.spent += performance.now() - started;
  }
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
  requestAnimationFrame((time) => {
    latest_frame = time;
    drawn = true;
  });
  // A slice put off to a later frame waits its pause again.
  const again = () => after_pause_and_frame(work, pause_ms);
  setTimeout(() => (drawn ? slice_in_gap(work, again) : after_next_paint(() => slice_in_gap(work, again))), pause_ms);
}

// A hidden window draws no frames: work waiting on one would wait for the
// fallback timer instead, slice after slice.
function draws_frames(): boolean {
  return typeof requestAnimationFrame === "function" && typeof document !== "undefined" && document.visibilityState === "visible";
}
