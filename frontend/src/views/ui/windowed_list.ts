import { useCallback, useState, type FocusEvent } from "react";
import { defaultRangeExtractor, observeElementRect, type Range, type Virtualizer } from "@tanstack/react-virtual";

// The size a windowed list takes to have before it is laid out.
export const INITIAL_RECT = { width: 720, height: 720 };

// A list not laid out (a pane not shown yet) is taken to be of the first
// guess's size, so that it holds the rows it would show.
export function observe_laid_out_rect<T extends Element>(instance: Virtualizer<T, Element>, told: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => told(rect.height === 0 ? INITIAL_RECT : rect));
}

// A windowed list's rows in and near the view, with the row holding the
// focus kept in the document while it is scrolled away, so that the
// keyboard keeps its place. The handlers go on the list's element, whose
// rows carry their index as `data-index`.
export function use_kept_focus() {
  const [focused, set_focused] = useState(-1);
  const range_extractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    if (focused < 0 || focused >= range.count || indexes.includes(focused)) return indexes;
    return [...indexes, focused].sort((a, b) => a - b);
  }, [focused]);
  const on_focus = useCallback((event: FocusEvent<HTMLElement>) => {
    set_focused(Number((event.target as Element).closest<HTMLElement>("[data-index]")?.dataset.index ?? -1));
  }, []);
  const on_blur = useCallback((event: FocusEvent<HTMLElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget)) set_focused(-1);
  }, []);
  return { range_extractor, on_focus, on_blur };
}
