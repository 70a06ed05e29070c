import { createContext, type RefObject } from "react";
import { ends_in_view, type BlockWindowValue, type EndsInView } from "../markdown/block_window";

// How the replies of a list's rows are parsed: a row in view by which of its
// ends are in it, and a row drawn only ahead of the view.
export interface ListWindows {
  readonly in_view: Readonly<Record<EndsInView, BlockWindowValue>>;
  readonly ahead: BlockWindowValue;
}

// The window of a row from `start` to `end` of a list whose view is from
// `top` to `bottom` (to the list's end when it is held there).
export function window_for(windows: ListWindows, start: number, end: number, top: number, bottom: number, pinned: boolean): BlockWindowValue {
  if (end <= top || (!pinned && start >= bottom)) return windows.ahead;
  return windows.in_view[ends_in_view(start, end, top, bottom, pinned)];
}

// What a group drawn in the conversation's windowed list knows of the list,
// so that a group of many parts keeps in the document only the parts in and
// near the list's view.
export interface PartWindowValue extends ListWindows {
  // The list's scrolling element.
  readonly root: RefObject<HTMLElement | null>;
  // Where the group's row begins in the list's content.
  readonly row_start: number;
  // The list is held at its end: its last screenful is what is shown,
  // wherever its scroll element still is.
  readonly pinned: boolean;
  // The part of the list's content in view, as the list last drew it.
  readonly view_top: number;
  readonly view_bottom: number;
}

// None: the group draws all its parts (a past run's snapshot, a test).
export const PartWindow = createContext<PartWindowValue | null>(null);
