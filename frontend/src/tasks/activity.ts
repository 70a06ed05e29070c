// Whether a task is doing something that its directories or edits must wait for.

import type { TaskRecord } from "../state";

// Stored tasks of any age are read here, so a missing list counts as empty.
export function task_has_running_member(task: TaskRecord): boolean {
  return (task.runs ?? []).some((run) => run.members.some((member) => member.status === "running"));
}

// Busy: an orchestration runs, or some member of some run does.
export function task_is_busy(task: TaskRecord): boolean {
  return task.orchestration === "running" || task_has_running_member(task);
}
