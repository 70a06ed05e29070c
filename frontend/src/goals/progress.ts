// How far a goal has come (its tasks and its criteria), and the figures of
// the goals dashboard. Tasks are grouped by goal once per task list and each
// task's last activity is read once per task record, so a view that asks for
// every goal's progress scans the tasks once.

import { memo_by_identity, type Goal, type GoalCriterion, type TaskRecord, type WorkspaceSnapshot } from "../state";
import { task_is_accepted } from "../tasks/acceptance";

export type TaskProgressStatus = "done" | "active" | "blocked" | "review" | "pending";
export type CriterionProgressStatus = "satisfied" | "unsatisfied" | "pending";

export interface ProgressPart<Item, Status extends string> {
  readonly counts: Readonly<Record<Status, number>>;
  readonly total: number;
  // None when there is nothing to count.
  readonly percentage: number | null;
  readonly items: readonly { readonly item: Item; readonly status: Status }[];
}

export interface GoalProgress {
  readonly tasks: ProgressPart<TaskRecord, TaskProgressStatus>;
  readonly criteria: ProgressPart<GoalCriterion, CriterionProgressStatus>;
}

// Rounded half up; none of nothing.
export function percentage(part: number, whole: number): number | null {
  return whole === 0 ? null : Math.round((part * 100) / whole);
}

// Not the demo, not a goal assistant's hidden task.
export function is_real_task(task: TaskRecord): boolean {
  return task.demo !== true && task.kind !== "goal_assistant";
}

// The real, not cancelled tasks of each goal, in list order; once per task list.
export const tasks_by_goal = memo_by_identity((tasks: readonly TaskRecord[]): ReadonlyMap<string, readonly TaskRecord[]> => {
  const map = new Map<string, TaskRecord[]>();
  for (const task of tasks) {
    if (task.goalId === undefined || !is_real_task(task) || task.businessStatus === "cancelled") continue;
    const list = map.get(task.goalId);
    if (list === undefined) map.set(task.goalId, [task]);
    else list.push(task);
  }
  return map;
});

export function task_progress_status(task: TaskRecord): TaskProgressStatus {
  if (task_is_accepted(task)) return "done";
  switch (task.businessStatus) {
    case "in_progress": return "active";
    case "blocked": return "blocked";
    case "review":
    case "done": return "review";
    default: return "pending";
  }
}

// A verdict counts only with its evidence.
export function criterion_progress_status(criterion: GoalCriterion): CriterionProgressStatus {
  const checked = criterion.status === "satisfied" || criterion.status === "unsatisfied";
  return checked && criterion.evidence.trim() !== "" ? criterion.status : "pending";
}

function progress_part<Item, Status extends string>(
  items: readonly Item[], statuses: readonly Status[], status_of: (item: Item) => Status, counted: Status,
): ProgressPart<Item, Status> {
  const counts = Object.fromEntries(statuses.map((status) => [status, 0])) as Record<Status, number>;
  const rated = items.map((item) => {
    const status = status_of(item);
    counts[status] += 1;
    return { item, status };
  });
  return { counts, total: items.length, percentage: percentage(counts[counted], items.length), items: rated };
}

const TASK_STATUSES: readonly TaskProgressStatus[] = ["done", "active", "blocked", "review", "pending"];
const CRITERION_STATUSES: readonly CriterionProgressStatus[] = ["satisfied", "unsatisfied", "pending"];

export function criteria_progress(goal: Goal): ProgressPart<GoalCriterion, CriterionProgressStatus> {
  return progress_part(goal.criteria, CRITERION_STATUSES, criterion_progress_status, "satisfied");
}

export function goal_progress(goal: Goal, tasks: readonly TaskRecord[]): GoalProgress {
  return {
    tasks: progress_part(tasks_by_goal(tasks).get(goal.id) ?? [], TASK_STATUSES, task_progress_status, "done"),
    criteria: criteria_progress(goal),
  };
}

function time_value(text: string | undefined): number {
  if (text === undefined) return 0;
  const value = Date.parse(text);
  return Number.isFinite(value) ? value : 0;
}

// The latest time anything happened in the task (epoch milliseconds; absent
// or unreadable times count as 0); once per task record.
export const task_last_activity = memo_by_identity((task: TaskRecord): number => {
  let latest = time_value(task.createdAt);
  for (const message of task.messages) latest = Math.max(latest, time_value(message.createdAt));
  for (const run of task.runs) latest = Math.max(latest, time_value(run.createdAt));
  for (const event of task.events) latest = Math.max(latest, time_value(event.timestamp));
  for (const result of task.results ?? []) {
    latest = Math.max(latest, time_value(result.createdAt), time_value(result.reviewedAt));
  }
  return latest;
});

function acceptance_time(task: TaskRecord): number {
  const results = task.results ?? [];
  const last = results[results.length - 1];
  return last === undefined ? 0 : time_value(last.reviewedAt ?? last.createdAt);
}

const ONGOING = new Set(["clarifying", "active", "paused", "maintenance"]);

export interface GoalDashboard {
  // Clarifying, active, paused or in maintenance; the latest changed first.
  readonly activeGoals: readonly Goal[];
  readonly averageCriteriaVerification: number | null;
  readonly completionRate: number | null;
  // Real tasks, not cancelled, active since Monday 00:00 local time.
  readonly weekTasks: number;
  readonly weekDone: number;
  readonly weeklyCompletionRate: number | null;
  readonly doneToday: number;
  readonly notStarted: number;
  // The six real tasks with the latest activity.
  readonly recentTasks: readonly TaskRecord[];
}

export const RECENT_TASK_COUNT = 6;

// Today's and this week's starts in local time (the week begins on Monday).
export function local_day_and_week_start(now: number): { readonly today: number; readonly week: number } {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  const today = day.getTime();
  day.setDate(day.getDate() - ((day.getDay() + 6) % 7));
  return { today, week: day.getTime() };
}

export function goal_dashboard(snapshot: WorkspaceSnapshot, now: number = Date.now()): GoalDashboard {
  const activeGoals = snapshot.goals
    .filter((goal) => ONGOING.has(goal.status))
    .map((goal) => ({ goal, updated: time_value(goal.updatedAt) }))
    .sort((left, right) => right.updated - left.updated)
    .map(({ goal }) => goal);
  const verified = activeGoals.flatMap((goal) => {
    const share = criteria_progress(goal).percentage;
    return share === null ? [] : [share];
  });
  const achieved = snapshot.goals.filter((goal) => goal.status === "achieved").length;

  const { today, week } = local_day_and_week_start(now);
  const real = snapshot.tasks.filter(is_real_task).map((task) => ({ task, last: task_last_activity(task) }));
  let weekTasks = 0;
  let weekDone = 0;
  let doneToday = 0;
  let notStarted = 0;
  for (const { task, last } of real) {
    if (task.businessStatus === "cancelled" || last < week) continue;
    weekTasks += 1;
    if ((task.businessStatus ?? "todo") === "todo") notStarted += 1;
    if (!task_is_accepted(task)) continue;
    weekDone += 1;
    if (acceptance_time(task) >= today) doneToday += 1;
  }
  const recentTasks = real
    .sort((left, right) => right.last - left.last)
    .slice(0, RECENT_TASK_COUNT)
    .map(({ task }) => task);
  return {
    activeGoals,
    averageCriteriaVerification: verified.length === 0 ? null : Math.round(verified.reduce((sum, share) => sum + share, 0) / verified.length),
    completionRate: percentage(achieved, snapshot.goals.length),
    weekTasks,
    weekDone,
    weeklyCompletionRate: percentage(weekDone, weekTasks),
    doneToday,
    notStarted,
    recentTasks,
  };
}
