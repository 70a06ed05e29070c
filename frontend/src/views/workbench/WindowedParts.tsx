import { useCallback, useContext, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from "@tanstack/react-virtual";
import type { ChatMessage } from "../../state";
import { BlockWindow } from "../markdown/block_window";
import { adjusts_at_measure, INITIAL_RECT, observe_laid_out_rect } from "./list_geometry";
import { PartWindow, window_for, type PartWindowValue } from "./part_window";

interface Props {
  readonly parts: readonly ChatMessage[];
  readonly window: PartWindowValue;
  readonly draw: (part: ChatMessage) => ReactNode;
}

// Parts are measured as they are drawn; these first guesses are meant to be
// short of the truth. A group held at the list's end must only grow as its
// new parts are measured: one that shrank would have the engine pull the
// scroll position back, which reads as the person scrolling up.
const REASONING_PX = 24;
const LINE_PX = 20;
const CHARS_PER_LINE = 120;
const LONGEST_ESTIMATE_PX = 2000;
// The space a group's heading takes above its parts, until measured.
const HEADING_PX = 24;
const OVERSCAN_PARTS = 6;

function estimated_part_height(part: ChatMessage): number {
  if (part.kind === "reasoning") return REASONING_PX;
  return Math.min(LONGEST_ESTIMATE_PX, 12 + Math.ceil(Math.max(1, part.text.length) / CHARS_PER_LINE) * LINE_PX);
}

// The parts of one long group, only those in and near the list's view in the
// document. They scroll with the conversation's own list: their places are
// offsets in its content, from where the group's row begins. A list held at
// its end draws the parts its end shows, as the list draws its last groups.
export function WindowedParts({ parts, window: list, draw }: Props) {
  const container = useRef<HTMLDivElement>(null);
  // Where the parts begin within the group's row (below its one-line
  // heading), read once: reading it on every draw would lay the page out.
  const [inset, set_inset] = useState(HEADING_PX);
  useLayoutEffect(() => {
    const top = container.current?.offsetTop;
    if (top !== undefined) set_inset(top);
  }, []);
  const view = useRef(list);
  view.current = list;
  const instance = useRef<Virtualizer<HTMLElement, Element> | null>(null);
  const start = list.row_start + inset;
  // A new key function has the list place every part again.
  const key_of = useCallback((index: number) => parts[index]?.id ?? index, [parts]);
  const virtualizer = useVirtualizer({
    count: parts.length,
    getScrollElement: () => list.root.current,
    estimateSize: (index) => estimated_part_height(parts[index]),
    overscan: OVERSCAN_PARTS,
    scrollMargin: start,
    initialOffset: () => list.root.current?.scrollTop ?? list.view_top,
    // The conversation's list scrolls its element; this one only corrects
    // the offset by as much as a part above the view turned out taller or
    // shorter, never taking it to where it last knew it.
    scrollToFn: (_offset, { adjustments }, self) => {
      if (adjustments !== undefined && self.scrollElement !== null) self.scrollElement.scrollTop += adjustments;
    },
    initialRect: INITIAL_RECT,
    observeElementRect: observe_laid_out_rect,
    getItemKey: key_of,
    rangeExtractor: (range: Range) => {
      const shown = view.current;
      const self = instance.current;
      if (!shown.pinned || self === null) return defaultRangeExtractor(range);
      // The group ends at or above the list's end, which is in view.
      const first = self.getVirtualItemForOffset(shown.view_top)?.index ?? range.startIndex;
      return defaultRangeExtractor({ ...range, startIndex: Math.min(first, range.count - 1), endIndex: range.count - 1 });
    },
  });
  instance.current = virtualizer;
  const [adjusts] = useState(() => adjusts_at_measure(() => view.current.pinned));
  virtualizer.shouldAdjustScrollPositionOnItemSizeChange = adjusts;
  return (
    <div className="message-parts" ref={container} style={{ height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          className="conversation-part"
          data-index={item.index}
          ref={virtualizer.measureElement}
          style={{ transform: `translateY(${item.start - start}px)` }}
        >
          <BlockWindow.Provider value={window_for(list, item.start, item.end, list.view_top, list.view_bottom, list.pinned)}>
            {draw(parts[item.index])}
          </BlockWindow.Provider>
        </div>
      ))}
    </div>
  );
}

// The window the group is drawn in, if any.
export const use_part_window = () => useContext(PartWindow);
