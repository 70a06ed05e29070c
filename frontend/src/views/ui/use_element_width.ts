import { useLayoutEffect, useState, type RefObject } from "react";

// The element's width, kept current; where the element cannot be observed,
// its width at each window resize.
export function use_element_width(ref: RefObject<HTMLElement | null>): number {
  const [width, set_width] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element === null) return;
    const measure = () => set_width(element.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}
