import { observeElementRect, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";

// The size a list takes to have before it is laid out.
export const INITIAL_RECT = { width: 720, height: 720 };

// A list not laid out (a pane not shown yet) is taken to be of the first
// guess's size, so that it holds the rows it would show.
export function observe_laid_out_rect<T extends Element>(instance: Virtualizer<T, Element>, told: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => told(rect.height === 0 ? INITIAL_RECT : rect));
}

// Whether a row measured taller or shorter moves the scroll position with it:
// as the list itself judges (a row beginning above the view at its first
// measure, one wholly above it later, not while scrolling back), except while
// the list is held at its end, which follows its end whatever the rows above
// turn out to be: a move up would let the end go.
export function adjusts_at_measure(
  held_at_end: () => boolean,
): (item: VirtualItem, delta: number, list: Pick<Virtualizer<Element, Element>, "scrollOffset" | "scrollDirection">) => boolean {
  const measured = new Set<unknown>();
  return (item, _delta, list) => {
    const first = !measured.has(item.key);
    measured.add(item.key);
    if (held_at_end()) return false;
    const offset = list.scrollOffset ?? 0;
    return first ? item.start < offset : item.end <= offset && list.scrollDirection !== "backward";
  };
}
