import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { spring_at_rest, spring_step } from "./layout_math";

function prefers_reduced_motion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

// A window resize in the last moment makes the next change jump: the
// inspector closing because the window became narrow should not animate.
function use_recent_window_resize(): () => boolean {
  const last = useRef(-Infinity);
  useEffect(() => {
    const mark = () => void (last.current = performance.now());
    window.addEventListener("resize", mark);
    return () => window.removeEventListener("resize", mark);
  }, []);
  return () => performance.now() - last.current < 150;
}

// The shown width follows `target` with the spring, or jumps to it. A change
// of `snap` jumps as well: the inspector that a narrowing window closes goes
// at once, however long the page took to render after the resize.
export function use_spring_width(target: number, snap: boolean): { width: number; moving: boolean } {
  const [width, set_width] = useState(target);
  const [moving, set_moving] = useState(false);
  const shown = useRef(target);
  const last_snap = useRef(snap);
  const resized_recently = use_recent_window_resize();

  useLayoutEffect(() => {
    const from = shown.current;
    const snapped = last_snap.current !== snap;
    last_snap.current = snap;
    const jump = snapped || Math.abs(from - target) < 0.1 || prefers_reduced_motion() || resized_recently();
    if (jump) {
      shown.current = target;
      set_width(target);
      set_moving(false);
      return;
    }
    let state = { position: from, velocity: 0 };
    let last = performance.now();
    let frame = requestAnimationFrame(function advance(now) {
      state = spring_step(state, target, Math.max(0, now - last) / 1000);
      last = now;
      const rest = spring_at_rest(state, target);
      shown.current = rest ? target : state.position;
      set_width(shown.current);
      if (rest) set_moving(false);
      else frame = requestAnimationFrame(advance);
    });
    set_moving(true);
    return () => cancelAnimationFrame(frame);
    // The resize probe reads a ref; the animation restarts only for a new target.
  }, [target, snap]);
  return { width, moving };
}
