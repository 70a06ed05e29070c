import { useRef } from "react";

export function same_items<T>(before: readonly T[], after: readonly T[]): boolean {
  return before === after || (before.length === after.length && before.every((item, index) => item === after[index]));
}

// The list given before while its items stay the same, so that what it is
// passed to may skip a render.
export function useKeptList<T>(list: readonly T[]): readonly T[] {
  const kept = useRef(list);
  if (!same_items(kept.current, list)) kept.current = list;
  return kept.current;
}
