// Removing a task that nothing depends on and that has no subtasks. Its
// trace files stay on disk.

import type { WorkspaceSnapshot } from "../state";
import { task_delete_blockers } from "./acceptance";
import { refuse_listing, refuse_with, TASK_TEXTS } from "./messages";

export function delete_task(snapshot: WorkspaceSnapshot, id: string): WorkspaceSnapshot {
  const { children, dependents, reason } = task_delete_blockers(snapshot, id);
  if (reason !== undefined) refuse_with(reason);
  if (children.length > 0) refuse_listing(TASK_TEXTS.children_first, children.map((task) => task.title));
  if (dependents.length > 0) refuse_listing(TASK_TEXTS.dependents_first, dependents.map((task) => task.title));
  const tasks = snapshot.tasks.filter((task) => task.id !== id);
  if (snapshot.activeTaskId !== id) return { ...snapshot, tasks };
  const next_active = tasks.find((task) => task.kind !== "goal_assistant");
  return { ...snapshot, tasks, activeTaskId: next_active?.id ?? "" };
}
