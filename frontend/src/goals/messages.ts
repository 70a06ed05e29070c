import type { BothTexts } from "../text/both_texts";
// The goal rules' refusals and the texts they store, in both interface
// languages. Stored texts are written in the language active when the
// operation runs.


export const GOAL_TEXTS = {
  // Refusals.
  title_blank: { zh: "请先描述你想要达成的目标。", en: "Describe the goal you want to pursue first." },
  name_blank: { zh: "目标名称不能为空。", en: "Goal name cannot be empty." },
  revision_reason_blank: { zh: "请记录修订此目标的原因。", en: "Record why this goal is being revised." },
  entry_blank: { zh: "请输入上下文内容。", en: "Enter context details." },
  source_blank: { zh: "请输入来源。", en: "Enter a source." },
  context_stale: {
    zh: "上下文已变更。请先查看最新版本再保存。",
    en: "Context has changed. Review the latest version before saving.",
  },
  change_reason_blank: { zh: "请记录此次变更的原因。", en: "Record why this change was made." },
  metric_incomplete: {
    zh: "指标需要名称、数值和度量定义。",
    en: "A metric needs a name, value, and measurement definition.",
  },
  revised_entry_blank: { zh: "修订的上下文条目不能为空。", en: "A revised context entry cannot be empty." },
  proposal_incomplete: { zh: "变更提议需要内容和依据。", en: "A change proposal needs content and evidence." },
  result_unlinked: { zh: "请先关联目标并提交结果", en: "Link a goal and submit a result first" },
  proposal_stale: {
    zh: "此提议基于较早的上下文。请查看变更并重新确认依据。",
    en: "This proposal is based on older context. Review the changes and confirm the evidence again.",
  },
  criterion_evidence_blank: {
    zh: "确认成功标准前，请先填写验收依据。",
    en: "Enter acceptance evidence before confirming the success criterion.",
  },
  achieved_unearned: {
    zh: "将目标标记为已达成前，请逐条确认成功标准并记录依据。",
    en: "Confirm each success criterion and record its evidence before marking the goal achieved.",
  },
  stage_title_blank: { zh: "请输入阶段名称。", en: "Enter a stage name." },
  review_summary_blank: { zh: "请输入复盘结论。", en: "Enter a review conclusion." },
  judgement_evidence_blank: {
    zh: "进展判断需要预期标准和支撑依据。",
    en: "A progress judgement needs an expected standard and supporting evidence.",
  },
  review_assessed: { zh: "该复盘已评估或已不存在。", en: "This review was already assessed or no longer exists." },
  schedule_invalid: { zh: "复盘计划无效。", en: "Invalid review schedule." },
  time_zone_invalid: { zh: "请选择有效的复盘时区。", en: "Select a valid review time zone." },
  goal_missing: { zh: "目标不存在", en: "Goal does not exist" },

  // Stored texts.
  created_goal: { zh: "创建目标", en: "Created goal" },
  goal_snapshot: { zh: "目标快照", en: "Goal snapshot" },
  initial_context: { zh: "建立初始上下文", en: "Established initial context" },
  user_provided: { zh: "用户提供", en: "User provided" },
  task_result_label: { zh: "任务结果：", en: "Task result: " },
  accepted_change: { zh: "已接受变更：", en: "Accepted change: " },
  weekly_summary: {
    zh: "已记录本周期的上下文快照：自上次复盘以来有 {revisions} 次上下文修订，已确认 {satisfied}/{total} 条成功标准。进展是否符合预期仍需依据判断。",
    en: "Context snapshot recorded for this period: {revisions} context revisions since the last review, with {satisfied}/{total} success criteria confirmed. Whether progress meets expectations still requires evidence.",
  },
  weekly_evidence: {
    zh: "根据应用内保存的目标、上下文和验收记录整理；未查询外部数据，也未调用模型。",
    en: "Compiled from goals, context, and acceptance records saved in the app; no external data was queried and no model was called.",
  },
} satisfies Record<string, BothTexts>;
