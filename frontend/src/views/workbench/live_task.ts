import { createContext, useContext } from "react";
import type { TaskRecord } from "../../state";
import { differs_only_in_output } from "../../tasks/output_change";

// The active task as the store has it now. The workbench's frame (dialogs,
// panels, layout) is drawn from the workspace's outline, kept while live
// events only add output, so a live event redraws only what reads this.
export const LiveTaskContext = createContext<TaskRecord | undefined>(undefined);

// `task` as it is now: the live record when it is the same task.
export function useLiveTask(task: TaskRecord): TaskRecord {
  const live = useContext(LiveTaskContext);
  return live !== undefined && live.id === task.id ? live : task;
}

// What the parts that show neither output nor messages are given: the record
// seen before while only output was added. Never read for its events or messages.
export function same_outline(before: TaskRecord | undefined, after: TaskRecord | undefined): boolean {
  return before !== undefined && after !== undefined && differs_only_in_output(before, after);
}
