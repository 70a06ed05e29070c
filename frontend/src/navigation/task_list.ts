// The task list pane's model: which tasks it lists under its three filters,
// the goal filter's chip, and each entry's tooltip.
import { latest_run_status } from "../events";
import type { Goal, TaskBusinessStatus, TaskRecord } from "../state";
import { BUSINESS_STATUS_LABELS, TASK_ORIGIN } from "./labels";
import { type Language, pick_text } from "../text/both_texts";

// `all`, `independent` (tasks without a goal) or a goal id.
export type GoalFilter = string;
export type StatusFilter = "all" | TaskBusinessStatus;

export interface TaskFilters {
  readonly query: string;
  readonly goal: GoalFilter;
  readonly status: StatusFilter;
}

export const NO_FILTERS: TaskFilters = { query: "", goal: "all", status: "all" };

export function is_filtered(filters: TaskFilters): boolean {
  return filters.query.trim() !== "" || filters.goal !== "all" || filters.status !== "all";
}

// Goal-assistant tasks belong to their goal's conversation, not to any list.
export function is_listed(task: TaskRecord): boolean {
  return task.kind !== "goal_assistant";
}

export function listed_tasks(tasks: readonly TaskRecord[]): TaskRecord[] {
  return tasks.filter(is_listed);
}

export function business_status(task: TaskRecord): TaskBusinessStatus {
  return task.businessStatus ?? "todo";
}

export function filter_tasks(tasks: readonly TaskRecord[], filters: TaskFilters): TaskRecord[] {
  const query = filters.query.trim().toLowerCase();
  return listed_tasks(tasks).filter((task) =>
    (query === "" || task.title.toLowerCase().includes(query))
    && (filters.goal === "all" || (filters.goal === "independent" ? task.goalId === undefined : task.goalId === filters.goal))
    && (filters.status === "all" || business_status(task) === filters.status));
}

export type GoalChip = { kind: "independent" } | { kind: "goal"; title: string } | { kind: "missing" };

export function goal_chip(filter: GoalFilter, goals: readonly Goal[]): GoalChip | null {
  if (filter === "all") return null;
  if (filter === "independent") return { kind: "independent" };
  const goal = goals.find((candidate) => candidate.id === filter);
  return goal === undefined ? { kind: "missing" } : { kind: "goal", title: goal.title };
}

// "Demo task", the goal's title, or "Independent task".
export function task_origin(task: TaskRecord, goals: readonly Goal[], language: Language): string {
  if (task.demo === true) return pick_text(TASK_ORIGIN.demo, language);
  const goal = task.goalId === undefined ? undefined : goals.find((candidate) => candidate.id === task.goalId);
  return goal?.title ?? pick_text(TASK_ORIGIN.independent, language);
}

const tooltip_texts = {
  human: { zh: "人工任务", en: "Human task" },
  agents: { zh: "{n} 个智能体", en: "{n} Agent" },
  high: { zh: "高优先级", en: "High priority" },
  deadline: { zh: "截止 {date}", en: "DDL {date}" },
  running: { zh: "运行中", en: "Running" },
  failed: { zh: "运行失败", en: "Run failed" },
};

export function task_tooltip(task: TaskRecord, goals: readonly Goal[], language: Language): string {
  const text = (which: { zh: string; en: string }) => pick_text(which, language);
  const parts = [
    task_origin(task, goals, language),
    text(BUSINESS_STATUS_LABELS[business_status(task)]),
    task.executor === "human" ? text(tooltip_texts.human) : text(tooltip_texts.agents).replace("{n}", String(task.members.length)),
  ];
  if (task.priority === "high") parts.push(text(tooltip_texts.high));
  if (task.deadline !== undefined && task.deadline !== "") parts.push(text(tooltip_texts.deadline).replace("{date}", task.deadline));
  const latest = latest_run_status(task);
  if (latest === "running") parts.push(text(tooltip_texts.running));
  else if (latest === "failed") parts.push(text(tooltip_texts.failed));
  return `${task.title}\n${parts.join(" · ")}`;
}
