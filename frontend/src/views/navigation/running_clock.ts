import { useEffect, useLayoutEffect, useRef, useState } from "react";

// Changes the cell's one text node in place: cheaper than replacing it.
function write_text(element: HTMLElement, text: string): void {
  const node = element.firstChild;
  if (node !== null && node === element.lastChild && node.nodeType === Node.TEXT_NODE) {
    if ((node as Text).data !== text) (node as Text).data = text;
  } else {
    element.textContent = text;
  }
}

// A clock that ticks every second while the view holding it is shown. The
// cells that show a running time register with it and it writes their text
// itself: a tick over a thousand rows renders nothing in React. A tick
// writes only the cells in sight (a cell counts as in sight until the page
// says otherwise) and walks no others; a cell coming into view is written then.
export class SecondClock {
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly cells = new Map<HTMLElement, (now: number) => string>();
  private readonly in_sight = new Set<HTMLElement>();
  private readonly observer = typeof IntersectionObserver === "undefined" ? null : new IntersectionObserver((entries) => {
    const now = Date.now();
    for (const entry of entries) {
      const element = entry.target as HTMLElement;
      const text = this.cells.get(element);
      if (text === undefined) continue;
      if (!entry.isIntersecting) {
        this.in_sight.delete(element);
      } else {
        this.in_sight.add(element);
        write_text(element, text(now));
      }
    }
  });

  readonly register = (element: HTMLElement, text: (now: number) => string): (() => void) => {
    this.cells.set(element, text);
    this.in_sight.add(element);
    write_text(element, text(Date.now()));
    this.observer?.observe(element);
    return () => {
      this.cells.delete(element);
      this.in_sight.delete(element);
      this.observer?.unobserve(element);
    };
  };

  start(): () => void {
    this.timer = setInterval(() => this.tick(Date.now()), 1000);
    return () => {
      if (this.timer !== null) clearInterval(this.timer);
      this.timer = null;
    };
  }

  tick(now: number): void {
    for (const element of this.in_sight) {
      const text = this.cells.get(element);
      if (text !== undefined) write_text(element, text(now));
    }
  }
}

// One clock for the life of the view that holds it, ticking while it is shown.
export function use_second_clock(): SecondClock {
  const [clock] = useState(() => new SecondClock());
  useEffect(() => clock.start(), [clock]);
  return clock;
}

// A cell whose text the clock keeps current while `ticking`; otherwise the
// text is rendered once, as it stands.
export function use_clock_text<T extends HTMLElement>(clock: SecondClock, text: (now: number) => string, ticking: boolean) {
  const ref = useRef<T>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) return;
    if (!ticking) {
      write_text(element, text(Date.now()));
      return;
    }
    return clock.register(element, text);
  }, [clock, text, ticking]);
  return ref;
}
