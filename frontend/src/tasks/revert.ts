// Undoing a change whose save failed, wherever nobody has changed the same
// value since: B is the snapshot the change started from, A what it made,
// and `current` the workspace now, which may hold later, unrelated edits.
// Those stay; so do the tasks and goals the failed change added.

import { assign, map_shared, type Goal, type PlanStep, type TaskRecord, type WorkspaceSnapshot } from "../state";

const REVERTED_FIELDS = [
  "businessStatus", "acceptance", "title", "directory", "workingDirectories", "legacyArtifactDirectory", "goalId",
  "priority", "dependencies", "results", "executor", "stageId", "deadline", "delivery", "requirementsVersion",
] as const satisfies readonly (keyof TaskRecord)[];

// Values compare by identity; lists also element by element, since a
// transform may build an equal list anew.
function same(left: unknown, right: unknown): boolean {
  if (left === right) return true;
  if (!Array.isArray(left) || !Array.isArray(right) || left.length !== right.length) return false;
  return left.every((element, index) => element === right[index]);
}

function by_id<T extends { readonly id: string }>(list: readonly T[] | undefined): Map<string, T> {
  const map = new Map<string, T>();
  for (const item of list ?? []) map.set(item.id, item);
  return map;
}

// Every key of the two records whose value the failed change moved, put back
// where the current record still holds what the change wrote.
function revert_keys<T extends object>(current: T, before: T, after: T, keys: readonly (keyof T)[]): T {
  const patch: Partial<T> = {};
  for (const key of keys) {
    if (same(before[key], after[key]) || !same(current[key], after[key])) continue;
    patch[key] = before[key];
    // `assign` removes a field patched to undefined: absent before, absent again.
  }
  return assign(current, patch);
}

function step_keys(before: PlanStep, after: PlanStep): (keyof PlanStep)[] {
  return [...new Set([...Object.keys(before), ...Object.keys(after)])] as (keyof PlanStep)[];
}

function revert_plan(current: readonly PlanStep[], before: readonly PlanStep[], after: readonly PlanStep[]): readonly PlanStep[] {
  const before_steps = by_id(before);
  const after_steps = by_id(after);
  const kept: PlanStep[] = [];
  for (const step of current) {
    const written = after_steps.get(step.id);
    const former = before_steps.get(step.id);
    if (written === undefined) kept.push(step);
    else if (former === undefined) {
      if (step !== written) kept.push(step);
    } else kept.push(written === former ? step : revert_keys(step, former, written, step_keys(former, written)));
  }
  const present = new Set(kept.map((step) => step.id));
  for (const step of before) {
    if (!after_steps.has(step.id) && !present.has(step.id)) kept.push(step);
  }
  const unchanged = kept.length === current.length && kept.every((step, index) => step === current[index]);
  return unchanged ? current : kept;
}

function revert_task(current: TaskRecord, before: TaskRecord, after: TaskRecord): TaskRecord {
  const fields = revert_keys(current, before, after, REVERTED_FIELDS);
  const plan = before.plan === after.plan ? fields.plan : revert_plan(fields.plan ?? [], before.plan ?? [], after.plan ?? []);
  return assign(fields, { plan, orchestration: "stopped" });
}

// Tasks the change removed come back beside their former neighbours: before
// the first later task of B still present, else after the nearest earlier
// one, else at the end.
function restore_removed(tasks: readonly TaskRecord[], before: readonly TaskRecord[], after_ids: ReadonlySet<string>): readonly TaskRecord[] {
  const present = new Set(tasks.map((task) => task.id));
  const lost = before.filter((task) => !after_ids.has(task.id) && !present.has(task.id));
  if (lost.length === 0) return tasks;
  const list = tasks.slice();
  for (const task of lost) {
    const at = before.indexOf(task);
    const later = before.slice(at + 1).find((candidate) => present.has(candidate.id));
    const earlier = before.slice(0, at).reverse().find((candidate) => present.has(candidate.id));
    const place = later !== undefined
      ? list.findIndex((candidate) => candidate.id === later.id)
      : earlier !== undefined ? list.findIndex((candidate) => candidate.id === earlier.id) + 1 : list.length;
    list.splice(place, 0, task);
    present.add(task.id);
  }
  return list;
}

function revert_goals(current: readonly Goal[], before: readonly Goal[], after: readonly Goal[]): readonly Goal[] {
  if (before === after) return current;
  const before_goals = by_id(before);
  const after_goals = by_id(after);
  return map_shared(current, (goal) => {
    const former = before_goals.get(goal.id);
    return former !== undefined && after_goals.get(goal.id) === goal && former !== goal ? former : goal;
  });
}

export function revert_failed_update(
  current: WorkspaceSnapshot,
  before: WorkspaceSnapshot,
  after: WorkspaceSnapshot,
): WorkspaceSnapshot {
  if (before === after) return current;
  let tasks = current.tasks;
  if (before.tasks !== after.tasks) {
    const before_tasks = by_id(before.tasks);
    const after_tasks = by_id(after.tasks);
    tasks = map_shared(current.tasks, (task) => {
      const former = before_tasks.get(task.id);
      const written = after_tasks.get(task.id);
      return former === undefined || written === undefined || former === written ? task : revert_task(task, former, written);
    });
    tasks = restore_removed(tasks, before.tasks, new Set(after_tasks.keys()));
  }
  const goals = revert_goals(current.goals, before.goals, after.goals);
  const active_back = after.activeTaskId !== before.activeTaskId && current.activeTaskId === after.activeTaskId
    && before.activeTaskId !== undefined && tasks.some((task) => task.id === before.activeTaskId);
  return assign(current, {
    tasks,
    goals,
    ...(active_back ? { activeTaskId: before.activeTaskId } : {}),
  });
}
