// The goal assistant's refusals, the messages its reply checks store and the
// texts it records, in both interface languages. Texts sent to the agent are
// English only and live with the prompt.

import { Refusal, type BothTexts } from "../text/both_texts";

export const ASSISTANT_TEXTS = {
  // The assistant task.
  task_title: { zh: "目标助手", en: "Goal assistant" },
  task_acceptance: {
    zh: "形成待用户确认的目标或任务建议，不执行项目修改。",
    en: "Produce goal or task suggestions for the user to confirm without changing the project.",
  },
  goal_id_invalid: { zh: "目标标识无效。", en: "Invalid goal identifier." },
  directory_not_absolute: {
    zh: "目标助手需要由应用管理的绝对工作目录。",
    en: "The goal assistant needs an app-managed absolute working directory.",
  },
  runtime_not_found: { zh: "未找到目标助手的运行时。", en: "The goal assistant runtime was not found." },

  // Sending.
  browser_preview: {
    zh: "浏览器预览支持手动规划目标。请打开桌面应用连接运行时。",
    en: "Browser preview supports manual goal planning. Open the desktop app to connect a runtime.",
  },
  assistant_busy: {
    zh: "请等待助手完成，或先恢复其历史记录再继续。",
    en: "Wait for the assistant or recover its history before continuing.",
  },
  history_failed: {
    zh: "无法恢复助手历史记录。请打开目标助手后重试。",
    en: "Assistant history could not be recovered. Open the goal assistant and retry.",
  },
  empty_input_display: { zh: "请根据这个目标整理任务。", en: "Please propose tasks for this goal." },
  plan_request: {
    zh: "根据刚确认的目标，提议可执行任务，明确交付、验收、依赖与期望日期。",
    en: "Propose executable tasks for the confirmed goal, with delivery, acceptance, dependencies, and target dates.",
  },
  propose_again: {
    zh: "请重新提议任务，保留用户已经修改或采用的任务。",
    en: "Propose tasks again while preserving tasks already edited or adopted by the user.",
  },

  // Reading a reply.
  reply_invalid: { zh: "助手回复无效。", en: "Invalid assistant reply." },
  final_block: {
    zh: "回复末尾需要唯一一个 veltrane JSON 代码块。请重试。",
    en: "The reply needs one final veltrane JSON block. Please retry.",
  },
  json_invalid: { zh: "结构化建议不是有效的 JSON。请重试。", en: "The structured suggestion is not valid JSON. Please retry." },
  version_differs: {
    zh: "建议引用了不同的目标版本。请重新生成。",
    en: "The suggestion references a different goal version. Generate it again.",
  },
  type_invalid: { zh: "助手操作类型无效。", en: "Invalid assistant action type." },
  phase_differs: { zh: "回复与本次请求不匹配。请重试。", en: "The reply does not match this request. Please retry." },
  clarify_invalid: { zh: "澄清回复无效。", en: "Invalid clarification reply." },
  plan_empty: { zh: "规划回复需要包含任务建议。", en: "A planning reply needs task suggestions." },
  criteria_count: { zh: "目标草稿需要 1–50 条成功标准。", en: "A goal draft needs 1–50 success criteria." },
  criteria_repeated: { zh: "成功标准不能重复。", en: "Success criteria cannot be duplicated." },
  proposal_id_invalid: { zh: "任务建议标识无效。", en: "Invalid task proposal identifier." },
  dependencies_invalid: { zh: "任务依赖无效。", en: "Invalid task dependencies." },
  dependencies_repeated: { zh: "任务依赖不能重复。", en: "Task dependencies cannot be duplicated." },
  proposal_list_invalid: { zh: "任务建议列表无效。", en: "Invalid task proposal list." },
  proposal_id_repeated: { zh: "任务建议标识不能重复。", en: "Task proposal identifiers cannot be duplicated." },
  proposal_status_invalid: { zh: "任务建议状态无效。", en: "Invalid task proposal status." },
  proposal_outdated: {
    zh: "任务建议基于旧版目标。请重新生成。",
    en: "Task suggestions are based on an older goal. Generate them again.",
  },
  proposal_after_goal: { zh: "任务期限不能晚于目标期限。", en: "Task deadlines cannot be later than the goal deadline." },
  dependency_cycle: { zh: "任务依赖不能形成循环。", en: "Task dependencies cannot form a cycle." },
  dependency_missing: { zh: "任务依赖引用了不存在的建议。", en: "A task dependency references a missing suggestion." },
  dependent_too_early: {
    zh: "依赖任务的期限不能早于其前置任务。",
    en: "A dependent task cannot be due before its prerequisite.",
  },
  adopted_id_reused: {
    zh: "新建议重复使用了已采用任务的标识。请重新生成。",
    en: "New suggestions reuse an adopted task identifier. Generate them again.",
  },

  // Applying a finished reply.
  goal_changed: {
    zh: "目标已变更。已保留你的最新内容；请重新生成建议。",
    en: "The goal changed. Your latest content was kept; generate suggestions again.",
  },
  context_changed: {
    zh: "上下文已变更。已保留你的最新内容；请重新生成建议。",
    en: "Context changed. Your latest content was kept; generate suggestions again.",
  },
  newer_request: {
    zh: "新的请求已开始；较早的建议没有替换它。",
    en: "A newer request has started; the earlier suggestion did not replace it.",
  },
  edited_during_reply: {
    zh: "已保留你在回复期间的修改。请查看回复或重新生成。",
    en: "Your edits during the reply were kept. Review the reply or generate it again.",
  },
  reply_incomplete: {
    zh: "助手没有返回完整回复。请重试。",
    en: "The assistant did not return a complete reply. Please retry.",
  },

  // The person's actions on drafts and proposals.
  draft_changed_edit: {
    zh: "目标或上下文已变更。请先查看最新草稿再编辑。",
    en: "The goal or context changed. Review the latest draft before editing.",
  },
  goal_not_found: { zh: "未找到目标。", en: "Goal not found." },
  draft_changed_confirm: {
    zh: "目标或上下文已变更。请先查看最新草稿再确认。",
    en: "The goal or context changed. Review the latest draft before confirming.",
  },
  confirmed_goal_reason: { zh: "用户确认了助手整理的目标", en: "User confirmed the goal prepared by the assistant" },
  confirmed_context_reason: { zh: "用户确认了当前情况", en: "User confirmed current context" },
  adopt_without_assistant: {
    zh: "请先确认目标并生成任务建议。",
    en: "Confirm the goal and generate task suggestions first.",
  },
  adopt_unconfirmed: {
    zh: "请先确认最新目标，再采用任务建议。",
    en: "Confirm the latest goal before adopting task suggestions.",
  },
  proposal_not_found: { zh: "未找到任务建议。", en: "Task suggestion not found." },
  adopt_prerequisites: {
    zh: "请先采用前置任务，或一起采用整个计划。",
    en: "Adopt prerequisite tasks first, or adopt the plan together.",
  },
  prerequisite_deleted: {
    zh: "前置任务已被删除。请先调整建议的依赖。",
    en: "A prerequisite task was deleted. Adjust the suggested dependencies first.",
  },
  dismiss_prerequisite: {
    zh: "其他建议依赖此任务。请先调整它们的依赖。",
    en: "Other suggestions depend on this task. Adjust their dependencies first.",
  },
} satisfies Record<string, BothTexts>;

// The generic checks of a reply's objects and text fields, each after the
// label of the field or record concerned.
export const FIELD_TEXTS = {
  not_text: { zh: "必须是有效文本。", en: "must be valid text." },
  empty: { zh: "不能为空。", en: "cannot be empty." },
  unknown_fields: { zh: "包含不支持的字段。", en: "contains unsupported fields." },
  date_form: { zh: "必须是 YYYY-MM-DD 格式的日期或留空。", en: "must be a YYYY-MM-DD date or empty." },
  date_unreal: { zh: "不是真实存在的日期。", en: "is not a real date." },
} satisfies Record<string, BothTexts>;

// The names of a reply's records and fields. A date field is named by its key.
export const FIELD_LABELS = {
  reply: { zh: "助手回复", en: "Assistant reply" },
  draft: { zh: "目标草稿", en: "Goal draft" },
  title: { zh: "目标名称", en: "Goal name" },
  intent: { zh: "目标意义", en: "Why this matters" },
  expected: { zh: "预期结果", en: "Expected outcome" },
  constraints: { zh: "范围与约束", en: "Scope and constraints" },
  deadline: { zh: "deadline", en: "deadline" },
  currentSummary: { zh: "当前情况", en: "Current context" },
  criterion: { zh: "成功标准 {n}", en: "Success criterion {n}" },
  criterion_text: { zh: "成功标准 {n} 的完成条件", en: "Success criterion {n} condition" },
  criterion_baseline: { zh: "成功标准 {n} 的基线", en: "Success criterion {n} baseline" },
  criterion_target: { zh: "成功标准 {n} 的成功判定", en: "Success criterion {n} success standard" },
  criterion_method: { zh: "成功标准 {n} 的验证方式", en: "Success criterion {n} verification method" },
  proposal: { zh: "任务建议 {n}", en: "Task proposal {n}" },
  proposal_title: { zh: "任务建议 {n} 的名称", en: "Task proposal {n} title" },
  proposal_delivery: { zh: "任务建议 {n} 的交付物", en: "Task proposal {n} deliverable" },
  proposal_acceptance: { zh: "任务建议 {n} 的验收方式", en: "Task proposal {n} acceptance method" },
} satisfies Record<string, BothTexts>;

export function refuse_assistant(texts: BothTexts): never {
  throw new Refusal(texts);
}

// A label with its record's position (1-based) put in.
export function numbered(label: BothTexts, index: number): BothTexts {
  const n = String(index + 1);
  return { zh: label.zh.replace("{n}", n), en: label.en.replace("{n}", n) };
}

// "<label> <message>": Chinese joins without a blank unless the label ends in
// a Latin letter or digit.
export function labelled(label: BothTexts, message: BothTexts): BothTexts {
  const gap = /[A-Za-z0-9]$/.test(label.zh) ? " " : "";
  return { zh: `${label.zh}${gap}${message.zh}`, en: `${label.en} ${message.en}` };
}

// "Invalid <label>." for a value that is not an object.
export function invalid_record(label: BothTexts): BothTexts {
  return { zh: `${label.zh}无效。`, en: `Invalid ${label.en.charAt(0).toLowerCase()}${label.en.slice(1)}.` };
}
