import { useCallback, useEffect, useState } from "react";
import { initial_inspector_state, set_window_width, type InspectorState } from "./inspector_state";

export type InspectorChange<A> = (change: (state: InspectorState<A>) => InspectorState<A>) => void;

// The inspector's state for the root view, following the window's width.
export function use_inspector_state<A>(): [InspectorState<A>, InspectorChange<A>] {
  const [state, set_state] = useState(() => initial_inspector_state<A>(window.innerWidth));
  useEffect(() => {
    const follow = () => set_state((current) => set_window_width(current, window.innerWidth));
    follow();
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, []);
  const change = useCallback<InspectorChange<A>>((transform) => set_state(transform), []);
  return [state, change];
}
