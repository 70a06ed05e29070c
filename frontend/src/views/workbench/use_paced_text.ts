import { useEffect, useRef, useState } from "react";

// At most how often a streaming reply is rendered again.
export const PACE_MS = 100;

// The text to render: while `live` it follows `text` at most every PACE_MS, so
// a reply growing by 200 events a second has its Markdown parsed ten times a
// second, and the newest text is always shown within PACE_MS; otherwise the
// text itself.
export function use_paced_text(text: string, live: boolean): string {
  const [paced, set_paced] = useState(text);
  const shown_at = useRef(-Infinity);
  if (!live && paced !== text) set_paced(text);
  useEffect(() => {
    if (!live || paced === text) return;
    const show = () => {
      shown_at.current = performance.now();
      set_paced(text);
    };
    const wait = shown_at.current + PACE_MS - performance.now();
    if (wait <= 0) {
      show();
      return;
    }
    const timer = setTimeout(show, wait);
    return () => clearTimeout(timer);
  }, [text, paced, live]);
  return live ? paced : text;
}
