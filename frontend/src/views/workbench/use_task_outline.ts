import { useRef } from "react";
import type { TaskRecord } from "../../state";
import { differs_only_in_output } from "../../tasks/output_change";

// The task as the parts that show neither its output nor its messages see it:
// the record seen before while live events only added output, so that those
// parts (the header's buttons, the recipient picker, the member editor) are
// left alone. What this gives is never read for its events or messages.
export function useTaskOutline(task: TaskRecord | undefined): TaskRecord | undefined {
  const outline = useRef(task);
  const seen = outline.current;
  if (seen === undefined || task === undefined || !differs_only_in_output(seen, task)) outline.current = task;
  return outline.current;
}
