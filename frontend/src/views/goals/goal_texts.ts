import type {
  GoalCriterionStatus, GoalJudgement, GoalSourceKind, GoalStageStatus, GoalStateEntryKind, GoalStatus,
} from "../../state";
import type { CriterionProgressStatus, TaskProgressStatus } from "../../goals";
import type { BothTexts } from "../../text/both_texts";
// The goal views' texts and label tables, in both interface languages.

export const GOAL_STATUS_LABELS: Readonly<Record<GoalStatus, BothTexts>> = {
  clarifying: { zh: "待澄清", en: "Needs clarification" },
  active: { zh: "进行中", en: "In progress" },
  paused: { zh: "已暂停", en: "Paused" },
  achieved: { zh: "已达成", en: "Achieved" },
  maintenance: { zh: "持续维护", en: "Maintaining" },
  ended: { zh: "已结束", en: "Ended" },
};

export const TASK_PROGRESS_LABELS: Readonly<Record<TaskProgressStatus, BothTexts>> = {
  done: { zh: "已验收", en: "Accepted" },
  active: { zh: "进行中", en: "Active" },
  blocked: { zh: "受阻", en: "Blocked" },
  review: { zh: "待验收", en: "In review" },
  pending: { zh: "未开始", en: "Pending" },
};

// The progress widget's criterion segments.
export const CRITERION_PROGRESS_LABELS: Readonly<Record<CriterionProgressStatus, BothTexts>> = {
  satisfied: { zh: "已满足", en: "Satisfied" },
  unsatisfied: { zh: "未满足", en: "Unsatisfied" },
  pending: { zh: "未验证", en: "Unverified" },
};

// A criterion's stored status, as the goals page shows it.
export const CRITERION_STATUS_LABELS: Readonly<Record<GoalCriterionStatus, BothTexts>> = {
  unverified: { zh: "未验证", en: "Unverified" },
  satisfied: { zh: "已满足", en: "Satisfied" },
  unsatisfied: { zh: "不满足", en: "Not satisfied" },
};

export const STAGE_STATUS_LABELS: Readonly<Record<GoalStageStatus, BothTexts>> = {
  planned: { zh: "计划中", en: "Planned" },
  active: { zh: "进行中", en: "In progress" },
  done: { zh: "已完成", en: "Done" },
  blocked: { zh: "受阻", en: "Blocked" },
};

export const ENTRY_KIND_LABELS: Readonly<Record<GoalStateEntryKind, BothTexts>> = {
  fact: { zh: "已知事实", en: "Known fact" },
  artifact: { zh: "已有产出", en: "Existing artifact" },
  decision: { zh: "决策", en: "Decision" },
  hypothesis: { zh: "假设", en: "Hypothesis" },
  unknown: { zh: "待解问题", en: "Open question" },
  blocker: { zh: "阻碍", en: "Blocker" },
  metric: { zh: "指标", en: "Metric" },
};

export const SOURCE_KIND_LABELS: Readonly<Record<GoalSourceKind, BothTexts>> = {
  user: { zh: "用户提供", en: "User provided" },
  file: { zh: "文件 / 文档", en: "File / document" },
  url: { zh: "网页 / 参考", en: "Web / reference" },
  tool: { zh: "查询 / 工具", en: "Query / tool" },
  task: { zh: "任务结果", en: "Task result" },
};

export const JUDGEMENT_LABELS: Readonly<Record<GoalJudgement, BothTexts>> = {
  on_track: { zh: "进展正常", en: "On track" },
  at_risk: { zh: "存在风险", en: "At risk" },
  off_track: { zh: "偏离预期", en: "Off track" },
  unknown: { zh: "暂无法判断", en: "Undetermined" },
};

// Monday first, as the schedule dialog lists them; the key is the stored weekday.
export const WEEKDAYS: readonly { readonly day: number; readonly label: BothTexts }[] = [
  { day: 1, label: { zh: "星期一", en: "Monday" } },
  { day: 2, label: { zh: "星期二", en: "Tuesday" } },
  { day: 3, label: { zh: "星期三", en: "Wednesday" } },
  { day: 4, label: { zh: "星期四", en: "Thursday" } },
  { day: 5, label: { zh: "星期五", en: "Friday" } },
  { day: 6, label: { zh: "星期六", en: "Saturday" } },
  { day: 0, label: { zh: "星期日", en: "Sunday" } },
];

export const GOAL_VIEW_TEXTS = {
  // Progress widget.
  tasks_completed: { zh: "任务完成", en: "Tasks completed" },
  no_linked_tasks: { zh: "暂无关联任务", en: "No linked tasks" },
  completion_note: { zh: "完成以最新一次验收通过的结果为准", en: "Completion requires the latest accepted result" },
  goal_verification: { zh: "目标验证", en: "Goal verification" },
  no_criteria: { zh: "尚未定义完成标准", en: "No completion criteria defined" },
  unverified_note: { zh: "没有依据的标准保持未验证", en: "Criteria without evidence remain unverified" },
  define_verification: { zh: "记录进展评估前，请先定义验证方式", en: "Define verification before recording an assessment" },

  // Relative time.
  just_now: { zh: "刚刚", en: "Just now" },
  minutes_ago: { zh: "分钟前", en: "min ago" },
  hours_ago: { zh: "小时前", en: "hr ago" },
  days_ago: { zh: "天前", en: "days ago" },

  // Goal list.
  goal_list: { zh: "目标列表", en: "Goal list" },
  goals: { zh: "目标", en: "Goals" },
  start_something: { zh: "开始新事项", en: "Start something" },
  search_goals: { zh: "搜索目标…", en: "Search goals…" },
  resume_exploration: { zh: "继续探索", en: "Resume exploration" },
  new_idea: { zh: "新想法", en: "New idea" },
  exploring: { zh: "探索中", en: "Exploring" },

  // Exploration state.
  capture: { zh: "在这里记下你想推进的事情。", en: "Capture what you want to move forward here." },
  i_want_to: { zh: "我想要…", en: "I want to…" },
  create_goal_manually: { zh: "手动创建目标", en: "Create goal manually" },
  create_first_goal: { zh: "创建你的第一个目标", en: "Create your first goal" },
  goals_saved: { zh: "目标与上下文会被保存", en: "Goals and context are saved" },
  runs_by_task: { zh: "运行按任务组织", en: "Runs are organized by task" },
  send: { zh: "发送", en: "Send" },

  // Header and tabs.
  goal_assistant: { zh: "目标助手", en: "Goal assistant" },
  update_context: { zh: "更新上下文", en: "Update context" },
  create_task: { zh: "创建任务", en: "Create task" },
  target_date: { zh: "目标日期", en: "Target date" },
  overview: { zh: "概览", en: "Overview" },
  tasks: { zh: "任务", en: "Tasks" },
  progress_history: { zh: "进展历史", en: "Progress history" },
  reviews: { zh: "复盘", en: "Reviews" },

  // Overview.
  outcome_and_criteria: { zh: "期望结果与成功标准", en: "Desired outcome and success criteria" },
  revise: { zh: "修订", en: "Revise" },
  no_outcome: { zh: "尚无期望结果。选择“修订”来补充。", en: "No desired outcome yet. Select Revise to add one." },
  criteria_note: {
    zh: "成功标准可以是产出、事实、决策或指标；它们无需共用同一个百分比。",
    en: "Success criteria can be artifacts, facts, decisions, or metrics; they need not share one percentage.",
  },
  current_context: { zh: "当前上下文", en: "Current context" },
  revise_context: { zh: "修订上下文", en: "Revise context" },
  context_unclear: {
    zh: "上下文仍不清晰。请描述它，或记录在哪里可以找到更多信息。",
    en: "Context is still unclear. Describe it or record where to find more information.",
  },
  pending_changes: { zh: "待处理变更", en: "Pending changes" },
  review_change: { zh: "审阅变更", en: "Review change" },
  decline: { zh: "拒绝", en: "Decline" },
  based_on_context: { zh: "所基于的上下文", en: "Based on context" },
  current: { zh: "当前", en: "Current" },
  proposal_stale_warning: {
    zh: "此提议生成后上下文已变更。请与当前版本比较，并在应用前重新生成。",
    en: "Context changed after this proposal. Compare it with the current version and regenerate before applying.",
  },
  progress_plan: { zh: "进展计划", en: "Progress plan" },
  add_stage: { zh: "添加阶段", en: "Add stage" },
  linked_tasks: { zh: "关联任务", en: "Linked tasks" },
  view_all: { zh: "查看全部", en: "View all" },
  acceptance_not_set: { zh: "未设置验收标准", en: "Acceptance criteria not set" },
  open_task: { zh: "打开任务", en: "Open task" },
  no_linked_tasks_yet: {
    zh: "暂无关联任务。可以从下一步行动开始，或先补充更多上下文。",
    en: "No linked tasks yet. Start from a next action or add more context first.",
  },
  participating_agents: { zh: "参与的智能体", en: "Participating Agents" },
  agent_running: { zh: "运行中", en: "running" },
  agent_available: { zh: "可用", en: "Available" },
  agent_disabled: { zh: "已停用", en: "Disabled" },
  manage: { zh: "管理", en: "Manage" },
  no_agents: {
    zh: "尚未分配智能体。你仍可以自己整理上下文和计划。",
    en: "No Agents assigned. You can still organize context and plans yourself.",
  },
  goal_status: { zh: "目标状态", en: "Goal status" },
  status_note: { zh: "完成任务不会自动达成目标。", en: "Completing tasks does not automatically achieve the goal." },
  status_updated: { zh: "目标状态已更新为", en: "Goal status updated to" },
  scope: { zh: "范围与约束", en: "Scope and constraints" },
  why: { zh: "为什么重要", en: "Why this matters" },
  latest_review: { zh: "最近复盘", en: "Latest review" },
  human: { zh: "人工", en: "Human" },
  not_configured: { zh: "未配置", en: "Not configured" },
  check: { zh: "核验", en: "Check" },
  edit: { zh: "编辑", en: "Edit" },

  // Working directories.
  manage_directories: { zh: "管理目标工作目录", en: "Manage goal working directories" },
  dedicated_directory: { zh: "自动使用专属目标目录", en: "Use a dedicated goal directory automatically" },
  primary: { zh: "主目录", en: "Primary" },
  set_primary: { zh: "设为主目录", en: "Set as primary" },
  keep_one_primary: { zh: "保留一个主目录", en: "Keep one primary directory" },
  remove_directory: { zh: "移除目录引用", en: "Remove directory reference" },
  directory_path: { zh: "添加完整目录路径", en: "Add a full directory path" },
  choose_directory: { zh: "选择目标目录", en: "Choose goal directory" },
  add_directory: { zh: "添加目录", en: "Add directory" },
  directories_note: {
    zh: "任务会继承这些目录。更改在之后的轮次生效。移除引用不会删除文件。",
    en: "Tasks inherit these directories. Changes apply to future turns. Removing a reference does not delete files.",
  },
  directories_saved: { zh: "工作目录已保存", en: "Working directories saved" },

  // Progress history.
  definition_versions: { zh: "目标定义版本", en: "Goal definition versions" },
  context_versions: { zh: "上下文版本", en: "Context versions" },
  version: { zh: "版本", en: "Version" },
  success_criteria: { zh: "成功标准", en: "Success criteria" },
  summary: { zh: "概述", en: "Summary" },

  // Reviews.
  reviews_and_next: { zh: "复盘与下一步", en: "Reviews and next steps" },
  weekly_enabled: { zh: "已开启每周复盘", en: "Weekly review enabled" },
  set_schedule: { zh: "设置计划", en: "Set schedule" },
  schedule_note: {
    zh: "应用运行时会保存快照，重新打开时补记最近一次错过的快照。进展评估由你确认。",
    en: "The app saves snapshots while running and catches up on the latest missed one when reopened. You confirm the progress assessment.",
  },
  record_review: { zh: "记录复盘", en: "Record review" },
  next_actions: { zh: "下一步行动", en: "Next actions" },
  at_the_time: { zh: "查看当时的目标与上下文", en: "View goal and context at the time" },
  before: { zh: "之前", en: "Before" },
  after: { zh: "之后", en: "After" },
  add_assessment: { zh: "补充进展评估", en: "Add progress assessment" },
  no_reviews: { zh: "暂无复盘", en: "No reviews yet" },
  weekly: { zh: "每周", en: "Weekly" },
  manual: { zh: "手动", en: "Manual" },

  // Dialogs.
  dialog_create: { zh: "创建目标", en: "Create goal" },
  dialog_revise: { zh: "修订目标与成功标准", en: "Revise goal and success criteria" },
  dialog_context: { zh: "更新上下文", en: "Update context" },
  dialog_criterion: { zh: "核验成功标准", en: "Check success criterion" },
  dialog_stage: { zh: "编辑阶段", en: "Edit stage" },
  dialog_review: { zh: "记录复盘", en: "Record review" },
  dialog_schedule: { zh: "周期复盘", en: "Recurring review" },
  dialog_proposal: { zh: "审阅上下文变更提议", en: "Review context change proposal" },
  cancel: { zh: "取消", en: "Cancel" },
  save: { zh: "保存", en: "Save" },
  saving: { zh: "保存中…", en: "Saving…" },
  apply_to_context: { zh: "应用到上下文", en: "Apply to context" },
  regenerate: { zh: "已审阅，重新生成提议", en: "Reviewed; regenerate proposal" },
  title: { zh: "名称", en: "Title" },
  intent: { zh: "为什么重要", en: "Why this matters" },
  expected: { zh: "期望结果", en: "Expected outcome" },
  constraints: { zh: "范围与约束", en: "Scope and constraints" },
  criteria_lines: { zh: "成功标准（每行一条）", en: "Success criteria (one per line)" },
  current_summary: { zh: "当前上下文", en: "Current context" },
  reason: { zh: "修订原因", en: "Reason for the change" },
  context_summary: { zh: "整体描述", en: "Overall description" },
  entry_kind: { zh: "条目类型", en: "Entry kind" },
  entry_text: { zh: "新增条目", en: "New entry" },
  entry_revised: { zh: "修订条目", en: "Revised entry" },
  source_kind: { zh: "来源类型", en: "Source kind" },
  source_label: { zh: "来源", en: "Source" },
  source_reference: { zh: "引用（文件、链接或查询）", en: "Reference (file, link or query)" },
  metric_name: { zh: "指标名称", en: "Metric name" },
  metric_value: { zh: "数值", en: "Value" },
  metric_unit: { zh: "单位", en: "Unit" },
  metric_definition: { zh: "度量定义与观察窗口", en: "Measurement definition and window" },
  criterion_status: { zh: "结论", en: "Verdict" },
  evidence: { zh: "依据", en: "Evidence" },
  stage_title: { zh: "阶段名称", en: "Stage name" },
  description: { zh: "说明", en: "Description" },
  stage_status: { zh: "状态", en: "Status" },
  judgement: { zh: "进展判断", en: "Judgement" },
  review_summary: { zh: "结论", en: "Conclusion" },
  next_action_lines: { zh: "下一步行动（每行一条）", en: "Next actions (one per line)" },
  weekday: { zh: "星期", en: "Weekday" },
  hour: { zh: "时间", en: "Hour" },
  time_zone: { zh: "时区", en: "Time zone" },
  schedule_explain: {
    zh: "仅在应用打开时运行。重新打开时补记最近一次错过的快照，按目标和周期去重，并记录保存时间。依据与评估由你提供。",
    en: "Runs while the app is open. When reopened, it catches up on the latest missed snapshot, deduplicates by goal and period, and records the save time. You provide the evidence and assessment.",
  },
  proposal_entries: { zh: "提议内容", en: "Proposed entries" },

  // Outcomes.
  goal_created: { zh: "目标已创建。接下来可以补充上下文和任务。", en: "Goal created. You can add context and tasks next." },
  saved_traceable: { zh: "已保存。历史版本和运行快照仍可追溯。", en: "Saved. Historical versions and run snapshots remain traceable." },
  regenerated: { zh: "旧提议已保留，新版本已可审阅。", en: "The old proposal was kept and a new version is ready for review." },
  declined: { zh: "变更提议已保留为未接受。", en: "Change proposal kept as not accepted." },

  // Refusals of the views themselves.
  goal_changed: { zh: "目标已变更。请重新打开并查看最新版本。", en: "Goal has changed. Reopen it and review the latest version." },
  goal_gone: { zh: "目标已不存在。请刷新后重试。", en: "Goal no longer exists. Refresh and try again." },
  proposal_missing: { zh: "未找到提议。", en: "Proposal not found." },
  select_goal_again: { zh: "请重新选择目标。", en: "Select the goal again." },
} satisfies Record<string, BothTexts>;

// The label tables' keys, in their order, for the dialogs' choices.
const keys_of = <Key extends string>(table: Readonly<Record<Key, BothTexts>>) => Object.keys(table) as Key[];
export const GOAL_STATUSES = keys_of(GOAL_STATUS_LABELS);
export const ENTRY_KINDS = keys_of(ENTRY_KIND_LABELS);
export const SOURCE_KINDS = keys_of(SOURCE_KIND_LABELS);
export const JUDGEMENTS = keys_of(JUDGEMENT_LABELS);
export const STAGE_STATUSES = keys_of(STAGE_STATUS_LABELS);
export const CRITERION_STATUSES = keys_of(CRITERION_STATUS_LABELS);
