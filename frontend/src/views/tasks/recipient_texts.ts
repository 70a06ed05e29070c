import type { BothTexts } from "../../text/both_texts";
// The texts of the recipient picker above the send box, in both interface languages.

export const RECIPIENT_TEXTS = {
  to: { zh: "发送给：", en: "To: " },
  all_members: { zh: "全部成员 · ", en: "All members · " },
  all_members_option: { zh: "全部成员", en: "All members" },
  no_member: { zh: "未配置成员", en: "No member configured" },
  recipients: { zh: "接收成员", en: "Recipients" },
  historical_read_only: { zh: "历史配置，只读", en: "Historical, read-only" },
  parallel_configuration: { zh: "按各成员的配置并行运行", en: "Run in parallel using each member’s configuration" },
  members_and_runtimes: { zh: "成员与运行时", en: "Members and runtimes" },
  model_settings: { zh: "模型设置", en: "Model settings" },
} satisfies Record<string, BothTexts>;
