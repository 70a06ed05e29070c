import { useEffect, useState, type RefObject } from "react";

// The element's nearest scrolling ancestor: the visible area it is seen
// through. A margin on the viewport would not reach past an inner scroller.
function scroll_parent(element: Element): Element | null {
  for (let parent = element.parentElement; parent !== null; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll" || overflowY === "overlay") return parent;
  }
  return null;
}

// True once the element has come within `margin_px` of the visible area,
// and from then on; at once where that cannot be observed.
export function use_near_view(target: RefObject<Element | null>, margin_px: number): boolean {
  const [near, set_near] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = target.current;
    if (near || element === null) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        observer.disconnect();
        set_near(true);
      },
      { root: scroll_parent(element), rootMargin: `${margin_px}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [target, margin_px, near]);
  return near;
}
