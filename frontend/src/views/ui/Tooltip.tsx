import { Portal } from "radix-ui";
import { DismissableLayer, FocusScope, Popper } from "radix-ui/internal";
import {
  cloneElement, useCallback, useEffect, useId, useRef, useState,
  type CSSProperties, type FocusEvent, type MouseEvent, type PointerEvent, type ReactElement, type ReactNode, type Ref, type RefObject,
} from "react";
import { grace_area, in_polygon, type Point } from "./hint_grace";
import "./ui.css";

interface Props {
  readonly content: ReactNode;
  readonly side?: "top" | "right" | "bottom" | "left";
  // One focusable element that the hint describes.
  readonly children: ReactElement<TriggerProps>;
}

interface TriggerProps {
  readonly ref?: Ref<HTMLElement>;
  readonly "aria-describedby"?: string;
  readonly onPointerMove?: (event: PointerEvent<HTMLElement>) => void;
  readonly onPointerLeave?: (event: PointerEvent<HTMLElement>) => void;
  readonly onPointerDown?: (event: PointerEvent<HTMLElement>) => void;
  readonly onFocus?: (event: FocusEvent<HTMLElement>) => void;
  readonly onBlur?: (event: FocusEvent<HTMLElement>) => void;
  readonly onClick?: (event: MouseEvent<HTMLElement>) => void;
}

type HintState = "closed" | "delayed-open" | "instant-open";

const DELAY_MS = 500;
// A hint closed this recently opens again at once.
const SKIP_DELAY_MS = 300;
// Told on the document as a hint opens, so that any other open one closes.
const HINT_OPENED = "tooltip.open";
const CONTENT_VARIABLES = {
  "--radix-tooltip-content-transform-origin": "var(--radix-popper-transform-origin)",
  "--radix-tooltip-content-available-width": "var(--radix-popper-available-width)",
  "--radix-tooltip-content-available-height": "var(--radix-popper-available-height)",
  "--radix-tooltip-trigger-width": "var(--radix-popper-anchor-width)",
  "--radix-tooltip-trigger-height": "var(--radix-popper-anchor-height)",
} as CSSProperties;

function set_ref<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === "function") ref(value);
  else if (ref !== null && ref !== undefined) ref.current = value;
}

// A short hint shown on hover or keyboard focus of its element.
//   <Tooltip content={pick(T.copy_hint)}><Button>…</Button></Tooltip>
// While closed it is its element alone, with the handlers that open it: a
// list of a hundred chips with hints costs what the chips cost. The hint's
// placement and dismissal come in only while it is open.
export function Tooltip({ content, side = "bottom", children }: Props) {
  const [state, set_state] = useState<HintState>("closed");
  const open = state !== "closed";
  const trigger = useRef<HTMLElement | null>(null);
  const open_timer = useRef(0);
  const open_at_once = useRef(false);
  const skip_timer = useRef(0);
  const pointer_down = useRef(false);
  const opened_by_move = useRef(false);
  // The pointer crossing from the element to the hint, or back.
  const in_transit = useRef(false);
  const id = useId();

  // What is shown, as the handlers between two renders see it.
  const shown = useRef<HintState>("closed");
  const show = useCallback((delayed: boolean) => {
    window.clearTimeout(open_timer.current);
    open_timer.current = 0;
    if (shown.current !== "closed") return;
    shown.current = delayed ? "delayed-open" : "instant-open";
    window.clearTimeout(skip_timer.current);
    open_at_once.current = true;
    document.dispatchEvent(new CustomEvent(HINT_OPENED));
    set_state(shown.current);
  }, []);
  const close = useCallback(() => {
    window.clearTimeout(open_timer.current);
    open_timer.current = 0;
    if (shown.current === "closed") return;
    shown.current = "closed";
    window.clearTimeout(skip_timer.current);
    skip_timer.current = window.setTimeout(() => (open_at_once.current = false), SKIP_DELAY_MS);
    set_state("closed");
  }, []);
  const enter = useCallback(() => {
    if (open_at_once.current) {
      show(false);
      return;
    }
    window.clearTimeout(open_timer.current);
    open_timer.current = window.setTimeout(() => {
      open_timer.current = 0;
      show(true);
    }, DELAY_MS);
  }, [show]);
  useEffect(() => () => {
    window.clearTimeout(open_timer.current);
    window.clearTimeout(skip_timer.current);
  }, []);
  const release = useCallback(() => (pointer_down.current = false), []);
  useEffect(() => () => document.removeEventListener("pointerup", release), [release]);

  const own = children.props;
  const own_ref = own.ref;
  const take_ref = useCallback((node: HTMLElement | null) => {
    trigger.current = node;
    set_ref(own_ref, node);
  }, [own_ref]);
  const describedby = open ? [own["aria-describedby"], id].filter((each) => each !== undefined && each !== "").join(" ") : own["aria-describedby"];
  const element = cloneElement(children, {
    ref: take_ref,
    "aria-describedby": describedby,
    "data-state": state,
    onPointerMove: (event: PointerEvent<HTMLElement>) => {
      own.onPointerMove?.(event);
      if (event.defaultPrevented || event.pointerType === "touch") return;
      if (!opened_by_move.current && !in_transit.current) {
        enter();
        opened_by_move.current = true;
      }
    },
    onPointerLeave: (event: PointerEvent<HTMLElement>) => {
      own.onPointerLeave?.(event);
      if (event.defaultPrevented) return;
      window.clearTimeout(open_timer.current);
      open_timer.current = 0;
      opened_by_move.current = false;
    },
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      own.onPointerDown?.(event);
      if (event.defaultPrevented) return;
      if (open) close();
      pointer_down.current = true;
      document.addEventListener("pointerup", release, { once: true });
    },
    onFocus: (event: FocusEvent<HTMLElement>) => {
      own.onFocus?.(event);
      if (!event.defaultPrevented && !pointer_down.current) show(false);
    },
    onBlur: (event: FocusEvent<HTMLElement>) => {
      own.onBlur?.(event);
      if (!event.defaultPrevented) close();
    },
    onClick: (event: MouseEvent<HTMLElement>) => {
      own.onClick?.(event);
      if (!event.defaultPrevented) close();
    },
  } as Partial<TriggerProps> & { readonly "data-state": HintState });
  return (
    <>
      {element}
      {open && (
        <Hint id={id} state={state} side={side} trigger={trigger} inTransit={in_transit} onClose={close}>{content}</Hint>
      )}
    </>
  );
}

interface HintProps {
  readonly id: string;
  readonly state: HintState;
  readonly side: NonNullable<Props["side"]>;
  readonly trigger: RefObject<HTMLElement | null>;
  readonly inTransit: RefObject<boolean>;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

// The open hint, placed by its element and closed as any other layer is
// (Escape, a press outside), when another hint opens, when what holds its
// element scrolls, and when the pointer leaves both for elsewhere.
function Hint({ id, state, side, trigger, inTransit, onClose, children }: HintProps) {
  const [node, set_node] = useState<HTMLDivElement | null>(null);
  FocusScope.useFocusScopeBranch(node);
  const [grace, set_grace] = useState<Point[] | null>(null);
  useEffect(() => {
    document.addEventListener(HINT_OPENED, onClose);
    return () => document.removeEventListener(HINT_OPENED, onClose);
  }, [onClose]);
  useEffect(() => {
    const scrolled = (event: Event) => {
      if (trigger.current !== null && event.target instanceof Node && event.target.contains(trigger.current)) onClose();
    };
    window.addEventListener("scroll", scrolled, { capture: true });
    return () => window.removeEventListener("scroll", scrolled, { capture: true });
  }, [trigger, onClose]);
  const drop_grace = useCallback(() => {
    set_grace(null);
    inTransit.current = false;
  }, [inTransit]);
  useEffect(() => () => drop_grace(), [drop_grace]);
  useEffect(() => {
    const from = trigger.current;
    if (from === null || node === null) return;
    const leave = (target: Element) => (event: globalThis.PointerEvent) => {
      const left = event.currentTarget as Element;
      set_grace(grace_area({ x: event.clientX, y: event.clientY }, left.getBoundingClientRect(), target.getBoundingClientRect()));
      inTransit.current = true;
    };
    const trigger_left = leave(node);
    const hint_left = leave(from);
    from.addEventListener("pointerleave", trigger_left);
    node.addEventListener("pointerleave", hint_left);
    return () => {
      from.removeEventListener("pointerleave", trigger_left);
      node.removeEventListener("pointerleave", hint_left);
    };
  }, [trigger, node, inTransit]);
  useEffect(() => {
    if (grace === null) return;
    const moved = (event: globalThis.PointerEvent) => {
      const target = event.target as Node | null;
      const entered = target !== null && (trigger.current?.contains(target) === true || node?.contains(target) === true);
      if (entered) drop_grace();
      else if (!in_polygon({ x: event.clientX, y: event.clientY }, grace)) {
        drop_grace();
        onClose();
      }
    };
    document.addEventListener("pointermove", moved);
    return () => document.removeEventListener("pointermove", moved);
  }, [grace, trigger, node, drop_grace, onClose]);
  return (
    <Popper.Root>
      <Popper.Anchor virtualRef={trigger} />
      <Portal.Root asChild>
        <DismissableLayer.Root asChild disableOutsidePointerEvents={false} onFocusOutside={(event) => event.preventDefault()} onDismiss={onClose}>
          <Popper.Content
            data-state={state}
            role="tooltip"
            id={id}
            ref={set_node}
            className="ui-tooltip"
            side={side}
            sideOffset={4}
            style={CONTENT_VARIABLES}
          >
            {children}
          </Popper.Content>
        </DismissableLayer.Root>
      </Portal.Root>
    </Popper.Root>
  );
}
