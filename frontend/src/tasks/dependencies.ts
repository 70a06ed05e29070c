// Dependencies between tasks: other existing real tasks, never a cycle.

import { assign, replace_at, type WorkspaceSnapshot } from "../state";
import { refuse_with, TASK_TEXTS } from "./messages";

function same_ids(left: readonly string[] | undefined, right: readonly string[]): boolean {
  const stored = left ?? [];
  return stored.length === right.length && stored.every((id, index) => id === right[index]);
}

// Depth-first along `dependencies`, carrying the tasks on the current path;
// a task reached twice by separate paths (a diamond) is no cycle.
function has_cycle(snapshot: WorkspaceSnapshot, start: string): boolean {
  const by_id = new Map(snapshot.tasks.map((task) => [task.id, task]));
  const on_path = new Set<string>();
  const finished = new Set<string>();
  const visit = (id: string): boolean => {
    if (on_path.has(id)) return true;
    if (finished.has(id)) return false;
    on_path.add(id);
    for (const next of by_id.get(id)?.dependencies ?? []) {
      if (visit(next)) return true;
    }
    on_path.delete(id);
    finished.add(id);
    return false;
  };
  return visit(start);
}

export function set_task_dependencies(snapshot: WorkspaceSnapshot, id: string, ids: readonly string[]): WorkspaceSnapshot {
  const index = snapshot.tasks.findIndex((task) => task.id === id);
  if (index < 0) refuse_with(TASK_TEXTS.task_gone);
  const list = [...new Set(ids)];
  const real = new Set(snapshot.tasks.filter((task) => task.demo !== true).map((task) => task.id));
  if (list.some((dependency) => dependency === id || !real.has(dependency))) refuse_with(TASK_TEXTS.dependency_invalid);
  const task = snapshot.tasks[index];
  if (same_ids(task.dependencies, list)) return snapshot;
  const next = assign(snapshot, { tasks: replace_at(snapshot.tasks, index, { ...task, dependencies: list }) });
  if (has_cycle(next, id)) refuse_with(TASK_TEXTS.dependency_cycle);
  return next;
}
