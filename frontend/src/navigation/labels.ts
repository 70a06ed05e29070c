// Labels the navigation views share, in both interface languages.
import type { MemberRunStatus, TaskBusinessStatus } from "../state";
import type { BothTexts } from "../text/both_texts";

export const BUSINESS_STATUS_LABELS: Readonly<Record<TaskBusinessStatus, BothTexts>> = {
  todo: { zh: "待办", en: "To do" },
  in_progress: { zh: "进行中", en: "In progress" },
  blocked: { zh: "受阻", en: "Blocked" },
  review: { zh: "待验收", en: "In review" },
  done: { zh: "已完成", en: "Done" },
  cancelled: { zh: "已取消", en: "Cancelled" },
};

export const MEMBER_STATUS_LABELS: Readonly<Record<MemberRunStatus, BothTexts>> = {
  running: { zh: "运行中", en: "Running" },
  completed: { zh: "已完成", en: "Completed" },
  failed: { zh: "失败", en: "Failed" },
  stopped: { zh: "已停止", en: "Stopped" },
  interrupted: { zh: "已中断", en: "Interrupted" },
};

export const TASK_ORIGIN = {
  demo: { zh: "演示任务", en: "Demo task" },
  independent: { zh: "独立任务", en: "Independent task" },
} satisfies Record<string, BothTexts>;
