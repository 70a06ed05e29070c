import { useEffect, useRef, type RefObject } from "react";

// Where the keyboard's focus goes when what held it goes away, and when an
// action opens something: a person working with the keyboard or a screen
// reader must never find the focus on the document's body.

const FOCUSABLE = 'a[href], button, input:not([type="hidden"]), select, textarea, summary, [tabindex], [contenteditable="true"]';
// Layers put the focus back themselves when they close.
const LAYER = '[role="dialog"], [role="alertdialog"], [role="menu"], [data-radix-popper-content-wrapper]';
// The focus is kept only where an action of the person's removed what held
// it (a press, a click, a key), not where a list's window moved on by itself.
const ACTION_WINDOW_MS = 2000;
// How long what an action opened may take to load and still take the focus.
const LOADING_WAIT_MS = 10_000;

// Whether the element can hold the focus now: a control or an element given a
// tabindex, enabled, shown and not inert.
export function can_take_focus(element: Element): element is HTMLElement {
  if (!(element instanceof HTMLElement) || !element.matches(FOCUSABLE) || !element.isConnected) return false;
  if ("disabled" in element && element.disabled === true) return false;
  if (element.closest('[inert], [hidden], [aria-hidden="true"], [data-radix-focus-guard]') !== null) return false;
  return typeof element.checkVisibility !== "function" || element.checkVisibility();
}

// The first element within (or being) the container that can take the
// focus: its heading when that was made to take it, else its first control.
export function landing_in(container: Element): HTMLElement | null {
  if (can_take_focus(container)) return container;
  for (const element of container.querySelectorAll(FOCUSABLE)) if (can_take_focus(element)) return element;
  return null;
}

// The control nearest a place in the page, given as a parent and the child
// that came before it: the first one after the place, else the last one
// before it, in the parent and then in each container around it.
export function control_near(parent: Element, previous: Node | null, levels = Infinity): HTMLElement | null {
  let scope: Element | null = parent;
  let before: Node | null = previous !== null && previous.parentNode === parent ? previous : null;
  while (scope !== null) {
    const candidates = [...scope.querySelectorAll(FOCUSABLE)].filter(can_take_focus);
    const after_place = (element: Element) => before === null
      || (!before.contains(element) && (before.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0);
    const found = candidates.find(after_place) ?? candidates.filter((element) => !after_place(element)).at(-1);
    if (found !== undefined) return found;
    before = scope;
    scope = levels-- > 1 ? scope.parentElement : null;
  }
  return null;
}

// Moves the focus to an element without scrolling the page under the person.
export function move_focus(element: HTMLElement | null): boolean {
  if (element === null) return false;
  element.focus({ preventScroll: true });
  return element.ownerDocument.activeElement === element;
}

function focus_lost(document: Document): boolean {
  return document.activeElement === null || document.activeElement === document.body;
}

// When the person last pressed a key or the pointer: a focus still waiting
// for what an action opened gives way to anything the person did since.
let person_acted_at = -Infinity;

// Moves the focus to the first landing that comes into `place` (a page's
// chunk or its task still loading), unless the person acts meanwhile or the
// focus leaves `held` (what holds it now, when given). `pick` finds the
// landing, the heading or first control of the place unless told otherwise.
// Returns what stops it.
function await_landing(place: Element, held?: Element | null, pick: () => HTMLElement | null = () => landing_in(place),
  wait_ms = LOADING_WAIT_MS): () => void {
  const since = performance.now();
  const stop = () => {
    observer.disconnect();
    clearTimeout(give_up);
  };
  const take = (element: HTMLElement | null) => element !== null && can_take_focus(element) && move_focus(element);
  const observer = new MutationObserver(() => {
    const moved = held !== undefined && place.ownerDocument.activeElement !== held;
    if (person_acted_at > since || moved || !place.isConnected) stop();
    else if (take(pick())) stop();
  });
  observer.observe(place, { childList: true, subtree: true, attributes: true, attributeFilter: ["hidden", "inert", "aria-hidden", "disabled"] });
  const give_up = Number.isFinite(wait_ms) ? setTimeout(stop, wait_ms) : undefined;
  return stop;
}

// Keeps the focus in the page for the document's life: when an action of the
// person removes the element that held the focus (a page changed, a row
// removed, a tab closed) and nothing took the focus instead, the focus goes
// to the nearest control at the place it was: the heading or first control of
// what came in its place, else its neighbour; when it disables that element,
// to its nearest control. A layer (dialog, menu) that
// closes gives the focus back itself. Returns the function that stops it.
export function keep_focus(document: Document): () => void {
  let holder: Element | null = null;
  // Since when a removal is taken for the person's doing.
  let window_from = -Infinity;
  let stop_waiting = () => undefined as void;
  // Removals are watched only while one may be the person's doing: watching
  // the whole page all the time made the engine record every change of a
  // streaming reply for a callback that had nothing to do.
  let watching = false;
  let stop_watching: ReturnType<typeof setTimeout> | undefined;
  const watch_a_while = () => {
    if (!watching) observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
    watching = true;
    clearTimeout(stop_watching);
    stop_watching = setTimeout(() => {
      observer.disconnect();
      watching = false;
    }, ACTION_WINDOW_MS);
  };
  const acted = () => {
    person_acted_at = window_from = performance.now();
    watch_a_while();
  };
  const focused = (event: FocusEvent) => {
    if (event.target instanceof Element) holder = event.target;
  };
  const observer = new MutationObserver((records) => {
    if (holder === null || performance.now() - window_from > ACTION_WINDOW_MS || holder.closest(LAYER) !== null) return;
    // What the action did disabled the control that held the focus (a
    // "Save" with nothing left to save): the control nearest it takes it.
    if (holder.isConnected) {
      const stranded = holder.matches(":disabled") && (focus_lost(document) || document.activeElement === holder);
      if (stranded && holder.parentElement !== null) move_focus(control_near(holder.parentElement, holder));
      return;
    }
    if (!focus_lost(document)) return;
    const lost = holder;
    const record = records.find((each) => [...each.removedNodes].some((node) => node.contains(lost)));
    if (record === undefined || !(record.target instanceof Element) || !record.target.isConnected) return;
    const place = record.target;
    // What came in the place may itself go (a page's placeholder while it
    // loads): the window stays open from here.
    window_from = performance.now();
    watch_a_while();
    stop_waiting();
    if (move_focus(control_near(place, record.previousSibling, 1))) return;
    // Nothing in the place yet: the nearest control around it meanwhile.
    move_focus(control_near(place, record.previousSibling));
    stop_waiting = await_landing(place, document.activeElement);
  });
  document.addEventListener("keydown", acted, true);
  document.addEventListener("pointerdown", acted, true);
  document.addEventListener("focusin", focused, true);
  return () => {
    observer.disconnect();
    clearTimeout(stop_watching);
    stop_waiting();
    document.removeEventListener("keydown", acted, true);
    document.removeEventListener("pointerdown", acted, true);
    document.removeEventListener("focusin", focused, true);
  };
}

// Moves the focus to the control `pick` finds, at once or once it is drawn
// and can take the focus (what an action opened still loading, a layer still
// closing), unless the person acts meanwhile. Returns what stops it.
//   focus_when_drawn(document.body, () => document.querySelector(".send-text"));
export function focus_when_drawn(place: Element, pick: () => HTMLElement | null): () => void {
  const found = pick();
  if (found !== null && can_take_focus(found) && move_focus(found)) return () => undefined;
  return await_landing(place, undefined, pick);
}

// Hands the focus on from a pressed control to the control of the next step
// of what it started once that is drawn in `place` ("Install update" after a
// download), however long the step takes, unless the person acts meanwhile:
// the pressed control goes or is refused meanwhile, and the focus left on a
// neighbour would keep the person from the step they are waiting for. Only a
// press made where the focus was hands it on. Returns what stops it.
//   stop = focus_next_step(event.currentTarget, actions, () => actions.querySelector(".step"));
export function focus_next_step(pressed: HTMLElement, place: Element, pick: () => HTMLElement | null): () => void {
  if (pressed.ownerDocument.activeElement !== pressed) return () => undefined;
  const next = () => {
    const found = pick();
    return found === pressed ? null : found;
  };
  return await_landing(place, undefined, next, Infinity);
}

// Moves the focus into the element each time `request` changes to a new
// value other than 0 (an action opened it): to its heading or first control,
// once drawn if it is still loading.
//   const [focus_request, request_focus] = useState(0);
//   use_focus_request(panel, focus_request);
export function use_focus_request(ref: RefObject<HTMLElement | null>, request: number): void {
  const pending = useRef({ request: 0, stop: () => undefined as void });
  useEffect(() => {
    const element = ref.current;
    const current = pending.current;
    if (request === 0 || request === current.request || element === null) return;
    current.stop();
    current.request = request;
    if (!move_focus(landing_in(element))) current.stop = await_landing(element);
  });
  useEffect(() => () => pending.current.stop(), []);
}
