import { createContext, type RefObject } from "react";

// What the element renderers of one rendered text share.
export interface MessageContextValue {
  readonly onOpenLink?: (target: string) => void;
  // The rendered text's own element: anchors scroll only within it.
  readonly container: RefObject<HTMLElement | null>;
}

export const MessageContext = createContext<MessageContextValue>({ container: { current: null } });

// True inside a rendered link, where an image may not become a second link.
export const InsideLink = createContext(false);
