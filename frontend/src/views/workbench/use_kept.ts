import { useRef } from "react";

// The value given before while `unchanged(before, value)` holds, so that what
// it is passed to may skip a render.
export function use_kept<T>(value: T, unchanged: (before: T, after: T) => boolean): T {
  const kept = useRef(value);
  if (kept.current !== value && !unchanged(kept.current, value)) kept.current = value;
  return kept.current;
}

export function same_items<T>(before: readonly T[], after: readonly T[]): boolean {
  return before === after || (before.length === after.length && before.every((item, index) => item === after[index]));
}
