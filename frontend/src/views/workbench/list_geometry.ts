import type { VirtualItem, Virtualizer } from "@tanstack/react-virtual";

export { INITIAL_RECT, observe_laid_out_rect } from "../ui";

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
