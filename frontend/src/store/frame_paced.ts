// A store's changes told at most once per animation frame. The views that
// show streaming output redraw at the display's pace: a member streaming
// hundreds of events a second then costs one render a frame, not one per
// event, and what they show is never more than a frame behind.

type Subscribe = (listener: () => void) => () => void;

interface FrameClock {
  readonly request: (callback: () => void) => number;
  readonly cancel: (handle: number) => void;
}

const animation_frames: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

// One frame request for all of a source's listeners, made when the first
// change after a frame arrives, and only while someone listens.
export function frame_paced(subscribe: Subscribe, clock: FrameClock = animation_frames): Subscribe {
  const listeners = new Set<() => void>();
  let frame: number | null = null;
  let unsubscribe: (() => void) | null = null;
  const flush = () => {
    frame = null;
    for (const listener of [...listeners]) listener();
  };
  const changed = () => {
    if (frame === null) frame = clock.request(flush);
  };
  return (listener) => {
    listeners.add(listener);
    unsubscribe ??= subscribe(changed);
    return () => {
      listeners.delete(listener);
      if (listeners.size > 0) return;
      unsubscribe?.();
      unsubscribe = null;
      if (frame !== null) clock.cancel(frame);
      frame = null;
    };
  };
}
