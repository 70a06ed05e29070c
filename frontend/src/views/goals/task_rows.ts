import { latest_run_status } from "../../events";
import { BUSINESS_STATUS_LABELS } from "../../navigation";
import type { RuntimeConfig, TaskRecord } from "../../state";
import { task_is_accepted } from "../../tasks/acceptance";
import type { BothTexts } from "../../text/both_texts";
import { GOAL_VIEW_TEXTS as T } from "./goal_texts";
// How the goal views and the dashboard name a task's executor and status.

export type ExecutorText = { readonly kind: "human" } | { readonly kind: "none" } | { readonly kind: "runtime"; readonly name: string; readonly more: number };

// "Human" for a human task; else the runtime of the first member of the
// latest run (or of the task's first member) with the number of further
// members of that run; else not configured.
export function task_executor(task: TaskRecord, runtimes: readonly RuntimeConfig[]): ExecutorText {
  if (task.executor === "human") return { kind: "human" };
  const run = task.runs.at(-1);
  const first = run?.members[0];
  if (first !== undefined) return { kind: "runtime", name: first.runtime.name || first.runtimeId, more: run!.members.length - 1 };
  const member = task.members[0];
  if (member === undefined) return { kind: "none" };
  const runtime = runtimes.find((candidate) => candidate.id === member.runtimeId);
  return { kind: "runtime", name: runtime?.name ?? member.runtimeId, more: 0 };
}

export function executor_label(executor: ExecutorText, pick: (texts: BothTexts) => string): string {
  if (executor.kind === "human") return pick(T.human);
  if (executor.kind === "none") return pick(T.not_configured);
  return executor.more > 0 ? `${executor.name} +${executor.more}` : executor.name;
}

export type TaskRowStatus = "running" | "failed" | "accepted" | "review" | "blocked" | "todo" | "in_progress" | "cancelled";

export const TASK_ROW_STATUS_LABELS: Readonly<Record<TaskRowStatus, BothTexts>> = {
  running: { zh: "运行中", en: "Running" },
  failed: { zh: "失败", en: "Failed" },
  accepted: { zh: "已完成", en: "Done" },
  review: BUSINESS_STATUS_LABELS.review,
  blocked: BUSINESS_STATUS_LABELS.blocked,
  todo: BUSINESS_STATUS_LABELS.todo,
  in_progress: BUSINESS_STATUS_LABELS.in_progress,
  cancelled: BUSINESS_STATUS_LABELS.cancelled,
};

// "Running" or "Failed" after the latest run; else "Done" for an accepted
// task, "In review" for a done one not yet accepted, "Blocked", or the
// business status.
export function task_row_status(task: TaskRecord): TaskRowStatus {
  const run = latest_run_status(task);
  if (run === "running") return "running";
  if (run === "failed") return "failed";
  if (task_is_accepted(task)) return "accepted";
  const status = task.businessStatus ?? "todo";
  if (status === "done") return "review";
  return status;
}
