import type { BothTexts } from "../../text/both_texts";
// The texts of the run views, in both interface languages.

export const RUN_VIEW_TEXTS = {
  last_event: { zh: "最后事件 ", en: "Last event " },
  ago: { zh: " 前", en: " ago" },
  stop: { zh: "停止", en: "Stop" },
  view_run: { zh: "查看运行", en: "View run" },
  approvals: { zh: "等待处理的运行时审批请求", en: "Pending runtime approval requests" },
  awaiting_approval: { zh: "等待审批", en: "Awaiting approval" },
  cancel_request: { zh: "取消此请求", en: "Cancel this request" },
  raw_request: { zh: "原始请求", en: "Raw request" },
  submitting: { zh: "正在提交…", en: "Submitting…" },
  adding_attachments: { zh: "正在添加附件…", en: "Adding attachments…" },
  attachment_added: { zh: " 个附件已添加", en: " attachment added" },
  attachments_added: { zh: " 个附件已添加", en: " attachments added" },
  dismiss: { zh: "关闭", en: "Dismiss" },
  activity: { zh: "成员动态", en: "Member activity" },
  run_details: { zh: "运行详情 · ", en: "Run details · " },
  members_running: { zh: " 个成员运行中", en: " members running" },
  no_active_runs: { zh: "暂无运行", en: "No active runs" },
  open_runtime_settings: { zh: "打开运行时设置", en: "Open runtime settings" },
} satisfies Record<string, BothTexts>;
