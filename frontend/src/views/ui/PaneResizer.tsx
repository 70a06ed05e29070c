import { memo, type PointerEvent } from "react";
import "./pane_resizer.css";

interface Props<Pane extends string> {
  readonly pane: Pane;
  readonly width: number;
  readonly label: string;
  // The pane's new width and the room the pane and its content share.
  readonly onResize: (pane: Pane, width: number, available: number) => void;
}

// A separator dragged with the pointer or moved with the arrow keys; drawn
// again only when its width changes, not on a live event.
function PaneResizerView<Pane extends string>({ pane, width, label, onResize }: Props<Pane>) {
  const available = (element: Element) => element.parentElement?.getBoundingClientRect().width ?? window.innerWidth;
  const start = (event: PointerEvent<HTMLDivElement>) => {
    const handle = event.currentTarget;
    const room = available(handle);
    const from = event.clientX;
    handle.setPointerCapture(event.pointerId);
    const move = (moved: globalThis.PointerEvent) => onResize(pane, width + moved.clientX - from, room);
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
  };
  return (
    <div className="pane-resizer" role="separator" aria-orientation="vertical" aria-label={label} aria-valuenow={width} tabIndex={0}
      onPointerDown={start}
      onKeyDown={(event) => {
        const step = event.key === "ArrowLeft" ? -8 : event.key === "ArrowRight" ? 8 : 0;
        if (step !== 0) onResize(pane, width + step, available(event.currentTarget));
      }} />
  );
}

// memo keeps the pane name generic only through this cast.
export const PaneResizer = memo(PaneResizerView) as typeof PaneResizerView;
