// The status badge of the workbench header.
import { latest_run_status } from "../../events";
import type { MemberRunStatus, TaskRecord, TaskRun } from "../../state";
import { task_is_accepted } from "../../tasks/acceptance";
import { task_has_running_member } from "../../tasks/activity";
import type { BothTexts } from "../../text/both_texts";

export type BadgeStatus = MemberRunStatus | "idle";

const status_texts: Record<BadgeStatus, BothTexts> = {
  idle: { zh: "空闲", en: "Idle" },
  running: { zh: "运行中", en: "Running" },
  completed: { zh: "已完成", en: "Completed" },
  failed: { zh: "失败", en: "Failed" },
  stopped: { zh: "已停止", en: "Stopped" },
  interrupted: { zh: "已中断", en: "Interrupted" },
};

const acceptance_texts = {
  accepted: { zh: "任务已验收", en: "Task accepted" },
  awaiting: { zh: "待验收", en: "Awaiting acceptance" },
  run_finished: { zh: "运行完成 · 待验收", en: "Run finished · Awaiting acceptance" },
} satisfies Record<string, BothTexts>;

export interface TaskBadge {
  readonly status: BadgeStatus;
  readonly label: BothTexts;
}

// `past_run`: the past run shown instead of the latest one, if any.
export function task_badge(task: TaskRecord, past_run: TaskRun | null): TaskBadge {
  const accepted = past_run === null && task_is_accepted(task);
  // The latest run may have ended while an earlier one (a plan's step
  // started before it) still runs: the task has not finished its run then.
  const latest = past_run === null && task_has_running_member(task)
    ? "running"
    : latest_run_status(past_run === null ? task : { ...task, runs: [past_run] });
  const status: BadgeStatus = accepted ? "completed" : latest;
  if (task.demo !== true && past_run === null) {
    if (accepted) return { status, label: acceptance_texts.accepted };
    if (task.businessStatus === "review") return { status, label: acceptance_texts.awaiting };
    if (latest === "completed") return { status, label: acceptance_texts.run_finished };
  }
  return { status, label: status_texts[status] };
}
