// A goal change whose save failed is taken back, as far as nobody has built
// on it since: tasks that gained content stay, goals that tasks now point to
// stay, and adoptions whose tasks survive keep their state. Values compare by
// their compact JSON texts, key order included.

import { assign, is_json_object, type Goal, type JsonObject, type TaskRecord, type Transform, type Update, type WorkspaceSnapshot } from "../state";
import { update_taking_back } from "../tasks/update_with_revert";

function json_equal(left: unknown, right: unknown): boolean {
  return left === right || JSON.stringify(left) === JSON.stringify(right);
}

function is_plain_object(value: unknown): value is Record<string, unknown> {
  return is_json_object(value);
}

type Identified = Record<string, unknown> & { readonly id: string };

function identified_list(value: unknown): value is readonly Identified[] {
  return Array.isArray(value) && value.every((element) => is_plain_object(element) && typeof element.id === "string");
}

function by_id(list: readonly Identified[]): Map<string, Identified> {
  return new Map(list.map((element) => [element.id, element]));
}

// One value put back: `current` as it is now, `base` before the change and
// `next` as the change wrote it. Undefined stands for an absent value.
export function revert_value(current: unknown, base: unknown, next: unknown): unknown {
  if (json_equal(base, next)) return current;
  if (json_equal(current, next)) return base;
  if (is_plain_object(current) && is_plain_object(next) && (base === undefined || is_plain_object(base))) {
    const patch: Record<string, unknown> = {};
    for (const key of new Set([...Object.keys(base ?? {}), ...Object.keys(next)])) {
      patch[key] = revert_value(current[key], base?.[key], next[key]);
    }
    return assign(current, patch);
  }
  if (identified_list(current) && identified_list(base) && identified_list(next)) {
    const base_ids = by_id(base);
    const next_ids = by_id(next);
    const kept: unknown[] = [];
    let changed = false;
    for (const element of current) {
      const reverted = revert_value(element, base_ids.get(element.id), next_ids.get(element.id));
      changed ||= reverted !== element;
      if (reverted !== undefined) kept.push(reverted);
    }
    const present = new Set(current.map((element) => element.id));
    for (const element of base) {
      if (!next_ids.has(element.id) && !present.has(element.id)) {
        kept.push(element);
        changed = true;
      }
    }
    return changed ? kept : current;
  }
  return current;
}

function has_content(task: TaskRecord): boolean {
  return task.historyPending === true || task.runs.length > 0 || task.messages.length > 0 || task.events.length > 0
    || (task.results ?? []).length > 0 || (task.artifacts ?? []).length > 0;
}

const TASK_DIRECTORY_KEYS = ["directory", "workingDirectories", "legacyArtifactDirectory"] as const;
const SELECTION_KEYS = ["activeGoalId", "activeTaskId", "goalExplorationInput"] as const;

function revert_tasks(current: WorkspaceSnapshot, base: WorkspaceSnapshot, next: WorkspaceSnapshot) {
  const base_tasks = new Map(base.tasks.map((task) => [task.id, task]));
  const next_tasks = new Map(next.tasks.map((task) => [task.id, task]));
  const kept_added = new Set<string>();
  const kept: TaskRecord[] = [];
  for (const task of current.tasks) {
    const before = base_tasks.get(task.id);
    const written = next_tasks.get(task.id);
    if (written !== undefined && before === undefined) {
      if (!has_content(task) && json_equal(task, written)) continue;
      kept_added.add(task.id);
      kept.push(task);
      continue;
    }
    if (written === undefined || before === undefined) {
      kept.push(task);
      continue;
    }
    const patch: Partial<Record<(typeof TASK_DIRECTORY_KEYS)[number], unknown>> = {};
    for (const key of TASK_DIRECTORY_KEYS) patch[key] = revert_value(task[key], before[key], written[key]);
    kept.push(assign(task, patch as Partial<TaskRecord>));
  }
  const unchanged = kept.length === current.tasks.length && kept.every((task, index) => task === current.tasks[index]);
  return { tasks: unchanged ? current.tasks : kept, kept_added };
}

// The goal's assistant proposals for tasks that stay keep what they are now,
// moved behind the others.
function keep_surviving_adoptions(reverted: Goal, now: Goal, kept_added: ReadonlySet<string>): Goal {
  const survives = (proposal: JsonObject) => typeof proposal.taskId === "string" && kept_added.has(proposal.taskId);
  const surviving = (now.assistant?.proposals ?? []).filter(survives);
  if (surviving.length === 0 || reverted.assistant === undefined) return reverted;
  const moved = new Set(surviving.map((proposal) => proposal.id));
  const proposals = [...reverted.assistant.proposals.filter((proposal) => !moved.has(proposal.id) && !survives(proposal)), ...surviving];
  return { ...reverted, assistant: { ...reverted.assistant, proposals } };
}

function revert_goals(
  current: WorkspaceSnapshot, base: WorkspaceSnapshot, next: WorkspaceSnapshot,
  tasks: readonly TaskRecord[], kept_added: ReadonlySet<string>,
): readonly Goal[] {
  const base_goals = new Map(base.goals.map((goal) => [goal.id, goal]));
  const next_goals = new Map(next.goals.map((goal) => [goal.id, goal]));
  const pointed = new Set(tasks.map((task) => task.goalId));
  const kept: Goal[] = [];
  for (const goal of current.goals) {
    const before = base_goals.get(goal.id);
    const written = next_goals.get(goal.id);
    if (written === undefined) kept.push(goal);
    else if (before === undefined) {
      if (!json_equal(goal, written) || pointed.has(goal.id)) kept.push(goal);
    } else {
      kept.push(keep_surviving_adoptions(revert_value(goal, before, written) as Goal, goal, kept_added));
    }
  }
  const present = new Set(current.goals.map((goal) => goal.id));
  for (const goal of base.goals) {
    if (!next_goals.has(goal.id) && !present.has(goal.id)) kept.push(goal);
  }
  const unchanged = kept.length === current.goals.length && kept.every((goal, index) => goal === current.goals[index]);
  return unchanged ? current.goals : kept;
}

export function revert_goal_change(
  current: WorkspaceSnapshot, base: WorkspaceSnapshot, next: WorkspaceSnapshot,
): WorkspaceSnapshot {
  if (base === next) return current;
  const { tasks, kept_added } = revert_tasks(current, base, next);
  const goals = revert_goals(current, base, next, tasks, kept_added);
  const selection: Partial<Record<(typeof SELECTION_KEYS)[number], string>> = {};
  for (const key of SELECTION_KEYS) {
    if (json_equal(current[key], next[key]) && !json_equal(base[key], next[key])) selection[key] = base[key];
  }
  return assign(current, { tasks, goals, ...selection });
}

// Applies `change` through the store's `update`; when its save fails, takes
// back what nobody has changed since and passes the failure on.
export async function commit_goal_change(update: Update, change: Transform): Promise<void> {
  // A failure of the undo itself is dropped: the save's failure is what the caller shows.
  await update_taking_back(update, change, revert_goal_change, () => undefined);
}
