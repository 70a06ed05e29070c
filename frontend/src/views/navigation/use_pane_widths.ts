import { useCallback, useState } from "react";
import { clamp_pane_width, default_pane_width, type PaneName } from "../../navigation";

export type PaneWidths = Readonly<Record<PaneName, number>>;

// The panes' widths while the page lives: their defaults for the window the
// page opened in, then whatever the person dragged them to. A window resize
// keeps them as they are.
export function use_pane_widths(): [PaneWidths, (pane: PaneName, width: number, available: number) => void] {
  const [widths, set_widths] = useState<PaneWidths>(() => {
    const window_width = window.innerWidth;
    return {
      sidebar: default_pane_width("sidebar", window_width),
      goal_list: default_pane_width("goal_list", window_width),
      task_list: default_pane_width("task_list", window_width),
    };
  });
  const resize = useCallback((pane: PaneName, width: number, available: number) => {
    const next = clamp_pane_width(pane, width, available);
    set_widths((current) => (current[pane] === next ? current : { ...current, [pane]: next }));
  }, []);
  return [widths, resize];
}
