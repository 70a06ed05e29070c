import { useEffect, useRef, useState } from "react";

// At most how often a streaming reply is rendered again.
export const PACE_MS = 100;

// The value to render: while `live` it follows `value` at most every PACE_MS,
// so a reply growing by 200 events a second has its Markdown parsed ten times
// a second, and the newest value is always shown within PACE_MS; otherwise
// the value itself. A streaming reply is paced as its message record, not its
// text: a text grown by appending is held by the engine as the chain of its
// pieces, and comparing it, even with itself, has the engine copy it whole.
export function use_paced<T>(value: T, live: boolean): T {
  const [paced, set_paced] = useState(value);
  const shown_at = useRef(-Infinity);
  if (!live && paced !== value) set_paced(() => value);
  useEffect(() => {
    if (!live || paced === value) return;
    const show = () => {
      shown_at.current = performance.now();
      set_paced(() => value);
    };
    const wait = shown_at.current + PACE_MS - performance.now();
    if (wait <= 0) {
      show();
      return;
    }
    const timer = setTimeout(show, wait);
    return () => clearTimeout(timer);
  }, [value, paced, live]);
  return live ? paced : value;
}
