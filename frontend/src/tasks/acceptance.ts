// Whether a task's work counts as accepted, and what keeps it from being
// edited or deleted.

import type { TaskRecord, WorkspaceSnapshot } from "../state";
import { task_is_busy } from "./activity";
import { TASK_TEXTS } from "./messages";
import type { BothTexts } from "../text/both_texts";

// Done, with its last result accepted against the current requirements and
// backed by evidence or a review note.
export function task_is_accepted(task: TaskRecord): boolean {
  if (task.businessStatus !== "done") return false;
  const results = task.results ?? [];
  const last = results[results.length - 1];
  if (last === undefined || last.verdict !== "accepted") return false;
  if ((last.requirementsVersion ?? 0) !== (task.requirementsVersion ?? 0)) return false;
  return (last.evidence ?? "").trim() !== "" || (last.reviewNote ?? "").trim() !== "";
}

// The lock message, or none when the task may be edited.
export function task_edit_lock(task: TaskRecord): BothTexts | undefined {
  return task_is_busy(task) ? TASK_TEXTS.busy_lock : undefined;
}

export interface DeleteBlockers {
  readonly children: readonly TaskRecord[];
  readonly dependents: readonly TaskRecord[];
  readonly reason: BothTexts | undefined;
}

export function task_delete_blockers(snapshot: WorkspaceSnapshot, id: string): DeleteBlockers {
  const task = snapshot.tasks.find((candidate) => candidate.id === id);
  return {
    children: snapshot.tasks.filter((candidate) => candidate.parentTaskId === id),
    dependents: snapshot.tasks.filter((candidate) => candidate.id !== id && (candidate.dependencies ?? []).includes(id)),
    reason: task === undefined ? TASK_TEXTS.task_gone : task_edit_lock(task),
  };
}
