import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode, type RefObject } from "react";
import { use_language } from "../../i18n/LanguageProvider";
import {
  CLOSE_BELOW_PX, INSPECTOR_DEFAULT_PX, INSPECTOR_MIN_PX, clamp_width, is_floating, largest_width, width_for_key,
} from "./layout_math";
import { use_new_showing } from "./showing";
import { use_spring_width } from "./use_spring_width";
import { use_element_width } from "../ui";
import "./workbench.css";
import type { BothTexts } from "../../text/both_texts";

const texts = {
  resize_floating: { zh: "调整产物与运行面板宽度", en: "Resize artifact and run panels" },
  resize_side: { zh: "调整运行检查器宽度", en: "Resize run inspector" },
};

interface Props {
  readonly open: boolean;
  readonly compact: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly children: ReactNode;
  readonly inspector: ReactNode;
}

// The element inside the conversation that opens and closes the inspector;
// the focus returns to it when the inspector closes while holding it.
export const INSPECTOR_TOGGLE_ATTRIBUTE = "data-inspector-toggle";

// Open popups that take Escape for themselves: while one is open, Escape is theirs.
const OWN_ESCAPE = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], dialog[open]';

// Escape closes the open inspector wherever the focus is in the workbench,
// nowhere in particular (after a click on plain text) included, unless an
// element or an open popup took the key for itself.
function use_escape_closes(open: boolean, root: RefObject<HTMLElement | null>, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    // Read as the key goes down, before a popup's own handler closes it.
    let popup_open = false;
    const before = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") popup_open = document.querySelector(OWN_ESCAPE) !== null;
    };
    const after = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || event.isComposing || popup_open) return;
      const target = event.target;
      const in_workbench = target instanceof Node && root.current?.contains(target) === true;
      if (!in_workbench && target !== document.body && target !== document.documentElement) return;
      latest.current();
    };
    document.addEventListener("keydown", before, true);
    document.addEventListener("keydown", after);
    return () => {
      document.removeEventListener("keydown", before, true);
      document.removeEventListener("keydown", after);
    };
  }, [open, root]);
}

interface Drag {
  readonly pointer: number;
  // Begun while the inspector was still opening or closing.
  readonly mid_animation: boolean;
}

// The conversation with the inspector beside it, or floating over it when
// the window is compact or the workbench narrow.
export function WorkbenchLayout({ open, compact, onOpenChange, children, inspector }: Props) {
  const { pick_text: pick } = use_language();
  const root = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLElement>(null);
  const workbench_width = use_element_width(root);
  const floating = is_floating(compact, workbench_width);
  const [remembered, set_remembered] = useState(INSPECTOR_DEFAULT_PX);
  const [drag_width, set_drag_width] = useState<number | null>(null);
  use_new_showing(() => {
    set_remembered(INSPECTOR_DEFAULT_PX);
    set_drag_width(null);
  });
  const drag = useRef<Drag | null>(null);
  const open_width = workbench_width > 0 ? clamp_width(remembered, workbench_width, floating) : remembered;
  const spring = use_spring_width(open ? open_width : 0, compact);
  const width = drag_width ?? spring.width;

  // Whether the focus is inside the inspector, kept from focus events: an
  // inspector made inert may already have dropped the focus when it closes.
  const focus_inside = useRef(false);
  useLayoutEffect(() => {
    if (open || !focus_inside.current) return;
    focus_inside.current = false;
    root.current?.querySelector<HTMLElement>(`[${INSPECTOR_TOGGLE_ATTRIBUTE}]`)?.focus();
  }, [open]);

  const pointer_width = (event: PointerEvent) => {
    const right = root.current?.getBoundingClientRect().right ?? 0;
    return right - event.clientX;
  };
  const begin_drag = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointer: event.pointerId, mid_animation: spring.moving };
    set_drag_width(width);
  };
  const move_drag = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (current === null || current.pointer !== event.pointerId) return;
    const wanted = pointer_width(event);
    const lowest = current.mid_animation ? 0 : INSPECTOR_MIN_PX;
    set_drag_width(Math.min(largest_width(workbench_width, floating), Math.max(lowest, wanted)));
  };
  const end_drag = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (current === null || current.pointer !== event.pointerId) return;
    drag.current = null;
    const ended = drag_width ?? width;
    set_drag_width(null);
    if (ended >= INSPECTOR_MIN_PX) set_remembered(ended);
    else if (ended < CLOSE_BELOW_PX) onOpenChange(false);
  };
  const on_handle_key = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = width_for_key(event.key, event.shiftKey, open_width, workbench_width, floating);
    if (next === null) return;
    event.preventDefault();
    set_remembered(next);
  };
  const on_inspector_key = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    onOpenChange(false);
  };
  use_escape_closes(open, root, () => onOpenChange(false));

  const handle = (label: BothTexts) => (
    <div
      className="workbench-resize-handle"
      role="separator"
      aria-orientation="vertical"
      aria-label={pick(label)}
      aria-valuemin={INSPECTOR_MIN_PX}
      aria-valuemax={largest_width(workbench_width, floating)}
      aria-valuenow={Math.round(open_width)}
      tabIndex={open ? 0 : -1}
      onPointerDown={begin_drag}
      onPointerMove={move_drag}
      onPointerUp={end_drag}
      onPointerCancel={end_drag}
      onKeyDown={on_handle_key}
    />
  );
  const shown = open || width > 0.1;
  return (
    <div ref={root} className="workbench-layout" data-floating={floating ? "" : undefined} data-open={open ? "" : undefined}>
      <div className="workbench-conversation">{children}</div>
      {/* Floating, the inspector is a sheet over the conversation; a press
          beside it closes it. */}
      {floating && open && <div className="workbench-scrim" aria-hidden="true" onClick={() => onOpenChange(false)} />}
      {!floating && shown && handle(texts.resize_side)}
      <aside
        ref={panel}
        className="workbench-inspector"
        style={{ width: `${width}px` }}
        inert={!open}
        aria-hidden={!open}
        onKeyDown={on_inspector_key}
        onFocus={() => void (focus_inside.current = true)}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget)) focus_inside.current = false;
        }}
      >
        {floating && shown && handle(texts.resize_floating)}
        <div className="workbench-inspector-body" style={{ width: `${Math.max(width, INSPECTOR_MIN_PX)}px` }}>{inspector}</div>
      </aside>
    </div>
  );
}
