// The texts of the run views, in both interface languages.
import type { BothTexts } from "../../i18n/language";

export const RUN_VIEW_TEXTS = {
  last_event: { zh: "最后事件 ", en: "Last event " },
  ago: { zh: " 前", en: " ago" },
  stop: { zh: "停止", en: "Stop" },
  view_run: { zh: "查看运行", en: "View run" },
  approvals: { zh: "等待处理的运行时审批请求", en: "Pending runtime approval requests" },
  awaiting_approval: { zh: "等待审批", en: "Awaiting approval" },
  cancel_request: { zh: "取消此请求", en: "Cancel this request" },
  submitting: { zh: "正在提交…", en: "Submitting…" },
  to: { zh: "发送给：", en: "To: " },
  all_members: { zh: "全部成员 · ", en: "All members · " },
  all_members_option: { zh: "全部成员", en: "All members" },
  no_member: { zh: "未配置成员", en: "No member configured" },
  recipients: { zh: "接收成员", en: "Recipients" },
  historical_read_only: { zh: "历史配置，只读", en: "Historical, read-only" },
  parallel_configuration: { zh: "按各成员的配置并行运行", en: "Run in parallel using each member’s configuration" },
  members_and_runtimes: { zh: "成员与运行时", en: "Members and runtimes" },
  model_settings: { zh: "模型设置", en: "Model settings" },
  adding_attachments: { zh: "正在添加附件…", en: "Adding attachments…" },
  attachment_added: { zh: " 个附件已添加", en: " attachment added" },
  attachments_added: { zh: " 个附件已添加", en: " attachments added" },
  dismiss: { zh: "关闭", en: "Dismiss" },
  members_running: { zh: " 个成员运行中", en: " members running" },
  no_active_runs: { zh: "暂无运行", en: "No active runs" },
} satisfies Record<string, BothTexts>;
