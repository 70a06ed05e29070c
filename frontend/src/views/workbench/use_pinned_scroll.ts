import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

// Within this distance of the end the list follows new content.
export const PIN_DISTANCE_PX = 64;

function distance_to_end(element: HTMLElement): number {
  return element.scrollHeight - element.scrollTop - element.clientHeight;
}

// Keeps a scrolling list at its end while the user is near it, also while
// its content grows; `reset` (task, run, tab or member) pins it again.
export function use_pinned_scroll(
  list: RefObject<HTMLElement | null>,
  content: RefObject<HTMLElement | null>,
  reset: unknown,
): { pinned: boolean; jump: () => void } {
  const [pinned, set_pinned] = useState(true);
  const pinned_now = useRef(true);
  const pin = useCallback((value: boolean) => {
    pinned_now.current = value;
    set_pinned(value);
  }, []);
  // The offset last seen: told by a scroll event, or where the list itself
  // put it. A scroll event may come frames after the move it tells of (a web
  // view that composes its layers reports a move as its scrolling thread sees
  // it): by then the list may have been held at the end again, and a move up
  // from where it was before that, such as the offset kept within a short
  // history on opening a task, is no person's doing.
  const seen_top = useRef(0);
  const to_end = useCallback(() => {
    const element = list.current;
    if (element === null) return;
    element.scrollTop = element.scrollHeight;
    seen_top.current = element.scrollTop;
  }, [list]);

  useLayoutEffect(() => {
    pin(true);
    to_end();
  }, [reset, pin, to_end]);

  useLayoutEffect(() => {
    const element = list.current;
    if (element === null) return;
    // Only a move up lets the end go: the list itself moves the offset down
    // as what is above it is measured, which must not unpin it. Nor does a
    // move up by no more than the view grew taller (the pane below it gave
    // way as a run ended): that is the engine keeping the offset within the
    // content, told while the content may already have grown further.
    seen_top.current = element.scrollTop;
    let last_height = element.clientHeight;
    const on_scroll = () => {
      const near = distance_to_end(element) <= PIN_DISTANCE_PX;
      const grown = Math.max(0, element.clientHeight - last_height);
      const up = element.scrollTop < seen_top.current - grown;
      seen_top.current = element.scrollTop;
      last_height = element.clientHeight;
      if (near !== pinned_now.current && (near || up)) pin(near);
    };
    element.addEventListener("scroll", on_scroll);
    // Growth of the content (streaming text, new messages) keeps a pinned list
    // at its end, and so does a view made shorter (a shorter window, a run's
    // line appearing below it), which leaves the offset where it was and the
    // last lines below the view, with no scroll event to tell of it.
    const inner = content.current;
    const observer = typeof ResizeObserver === "undefined" || inner === null
      ? null
      : new ResizeObserver(() => pinned_now.current && to_end());
    if (inner !== null) observer?.observe(inner);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", on_scroll);
      observer?.disconnect();
    };
  }, [list, content, pin, to_end]);

  // Without a resize observer every render may have added content. With
  // one, growth is seen after layout, so a render never forces a layout.
  useLayoutEffect(() => {
    if (typeof ResizeObserver === "undefined" && pinned_now.current) to_end();
  });

  const jump = useCallback(() => {
    pin(true);
    to_end();
  }, [pin, to_end]);
  return { pinned, jump };
}
