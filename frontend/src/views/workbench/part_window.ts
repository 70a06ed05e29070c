import { createContext, type RefObject } from "react";
import type { BlockWindowValue } from "../markdown/block_window";

// What a group drawn in the conversation's windowed list knows of the list,
// so that a group of many parts keeps in the document only the parts in and
// near the list's view.
export interface PartWindowValue {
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
  // How a part's reply is parsed: in view now, or drawn only ahead of it.
  readonly in_view: BlockWindowValue;
  readonly ahead: BlockWindowValue;
}

// None: the group draws all its parts (a past run's snapshot, a test).
export const PartWindow = createContext<PartWindowValue | null>(null);
