import { createContext, useCallback, useContext, useRef } from "react";
import type { TaskRecord } from "../../state";
import type { StoreView } from "../../store/workspace_store";
import { use_live_workspace_view } from "../../store/use_workspace_store";
import { differs_only_in_output } from "../../tasks/output_change";

// Whether the views below read their task as the store has it now. The
// workbench's frame (dialogs, panels, layout) is drawn from the workspace's
// outline, kept while live events only add output; what shows output reads
// the store itself, so a live event redraws only that.
export const LiveTaskContext = createContext(false);

// `task` as it is now: the live record, where the live workspace is given
// and still holds the task.
export function use_live_task(task: TaskRecord): TaskRecord {
  const live = useContext(LiveTaskContext);
  // Where the task stood last time: a live event replaces records in place.
  const at = useRef(-1);
  const { id } = task;
  const select = useCallback((view: StoreView) => {
    const tasks = view.state?.tasks ?? [];
    if (tasks[at.current]?.id !== id) at.current = tasks.findIndex((each) => each.id === id);
    return tasks[at.current];
  }, [id]);
  return use_live_workspace_view(live, select) ?? task;
}

// What the parts that show neither output nor messages are given: the record
// seen before while only output was added. Never read for its events or messages.
export function same_outline(before: TaskRecord | undefined, after: TaskRecord | undefined): boolean {
  return before !== undefined && after !== undefined && differs_only_in_output(before, after);
}
