import { createContext, type RefObject } from "react";

// A text drawn in a scrolling list: its blocks are parsed as they come near the
// list's view, apart from a first and last screenful of a row in view.
export interface BlockWindowValue {
  // The list's scrolling element, through which the blocks are seen.
  readonly root: RefObject<HTMLElement | null>;
  // The text's row is in the list's view now, not only drawn ahead of it.
  readonly in_view: boolean;
  // Which ends of a row in view are in it (all of a short row, one end of a
  // row taller than the view, neither when it spans the view): only the
  // screenful at an end in view is parsed before the first frame. None: both.
  readonly ends_in_view?: EndsInView;
  // A block beginning above the view changed height by `change` pixels as it was drawn.
  readonly moved_above: (block: Element, change: number) => void;
}

export type EndsInView = "both" | "start" | "end" | "neither";

// Which ends of a row from `start` to `end` are in a list's view from `top`
// to `bottom`; a list held at its end shows whatever follows `top`.
export function ends_in_view(start: number, end: number, top: number, bottom: number, pinned: boolean): EndsInView {
  const start_in = start >= top;
  const end_in = pinned || end <= bottom;
  return start_in ? (end_in ? "both" : "start") : end_in ? "end" : "neither";
}

// None: every block is parsed at once.
export const BlockWindow = createContext<BlockWindowValue | null>(null);

// Within this share of the list's height above or below its view, a block counts as near.
const NEAR_MARGIN = "100% 0px";

type Told = (near: boolean) => void;

// One observer per list serves every block drawn in it.
const watchers = new WeakMap<Element, { readonly observer: IntersectionObserver; readonly told: Map<Element, Told> }>();

// Tells `told` whether the element is near the root's view, now and on each
// change; gives the function that stops it. Where that cannot be observed
// every element counts as near.
export function watch_near(root: Element, element: Element, told: Told): () => void {
  if (typeof IntersectionObserver === "undefined") {
    told(true);
    return () => undefined;
  }
  let watcher = watchers.get(root);
  if (watcher === undefined) {
    const listeners = new Map<Element, Told>();
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
    }, { root, rootMargin: NEAR_MARGIN });
    watcher = { observer, told: listeners };
    watchers.set(root, watcher);
  }
  const { observer, told: listeners } = watcher;
  listeners.set(element, told);
  observer.observe(element);
  return () => {
    listeners.delete(element);
    observer.unobserve(element);
  };
}
