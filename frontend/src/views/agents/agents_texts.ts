// The agents page's and the member profile actions' texts, in both interface languages.

import type { BothTexts } from "../../text/both_texts";

export const AGENTS_TEXTS = {
  heading: { zh: "智能体", en: "Agents" },
  new_agent: { zh: "新建智能体", en: "New Agent" },
  search: { zh: "搜索智能体", en: "Search Agents" },
  runtime_filter: { zh: "运行时", en: "Runtime" },
  status_filter: { zh: "状态", en: "Status" },
  all_runtimes: { zh: "全部运行时", en: "All runtimes" },
  all_statuses: { zh: "全部状态", en: "All statuses" },
  enabled: { zh: "已启用", en: "Enabled" },
  disabled: { zh: "已停用", en: "Disabled" },
  profiles: { zh: "个档案", en: "profiles" },
  unsaved_mark: { zh: " *", en: " *" },
  default_model: { zh: "默认模型", en: "Default model" },
  goals_unit: { zh: "个目标", en: "goals" },
  active_runs_unit: { zh: "个运行中", en: "active runs" },
  tasks_unit: { zh: "个任务", en: "tasks" },
  no_matches: { zh: "没有匹配的智能体。", en: "No matching Agents." },
  clear_filters: { zh: "清除搜索和筛选", en: "Clear search and filters" },
  no_profiles: { zh: "还没有智能体档案。", en: "No Agent profiles yet." },
  create_first: { zh: "创建第一个智能体", en: "Create your first Agent" },
  profile_list: { zh: "智能体档案", en: "Agent profiles" },

  // The new-agent dialog.
  name: { zh: "名称", en: "Name" },
  role: { zh: "职责", en: "Role" },
  default_runtime: { zh: "默认运行时", en: "Default runtime" },
  role_instructions: { zh: "职责指令", en: "Role instructions" },
  create_agent: { zh: "创建智能体", en: "Create Agent" },
  cancel: { zh: "取消", en: "Cancel" },
  agent_created: { zh: "智能体已创建。", en: "Agent created." },

  // The detail.
  version_prefix: { zh: "v", en: "v" },
  duplicate: { zh: "复制", en: "Duplicate" },
  duplicated: { zh: "已复制为独立档案。", en: "Duplicated as an independent profile." },
  disable: { zh: "停用", en: "Disable" },
  enable: { zh: "启用", en: "Enable" },
  now_disabled: { zh: "已停用。现有任务和运行保持不变。", en: "Disabled. Existing tasks and runs remain." },
  now_enabled: { zh: "已启用，可用于新的分配。", en: "Enabled for new assignments." },
  create_task: { zh: "创建任务", en: "Create task" },
  independent_task: { zh: "独立任务", en: "Independent task" },
  choose_goal: { zh: "为任务选择目标", en: "Choose a goal for the task" },
  goal: { zh: "目标", en: "Goal" },
  continue: { zh: "继续", en: "Continue" },
  disabled_note: {
    zh: "此档案已停用，不能分配给新的任务或目标。现有任务和运行不受影响；可以移除目标关联。",
    en: "This profile is disabled, so it cannot be assigned to new tasks or goals. Existing tasks and runs are unaffected; goal links can be removed.",
  },
  profile_tabs: { zh: "档案视图", en: "Profile views" },

  // The tabs.
  configuration: { zh: "配置", en: "Configuration" },
  goals: { zh: "目标", en: "Goals" },
  tasks: { zh: "任务", en: "Tasks" },
  runs_and_versions: { zh: "运行与版本", en: "Runs and versions" },

  // Configuration.
  instructions_hint: { zh: "每次运行时随任务上下文发送给此智能体。", en: "Sent to this Agent with task context on each run." },
  default_model_label: { zh: "默认模型", en: "Default model" },
  inherit_model: { zh: "继承运行时默认模型", en: "Inherit runtime default model" },
  saved_setting: { zh: "已保存的设置", en: "Saved setting" },
  reasoning_effort: { zh: "思考强度", en: "Reasoning effort" },
  description: { zh: "说明", en: "Description" },
  permissions: { zh: "权限与能力", en: "Permissions and capabilities" },
  access: { zh: "访问权限", en: "Access" },
  runtime_state: { zh: "运行时状态", en: "Runtime state" },
  runtime_enabled: { zh: "已启用 · 未验证模型可用性", en: "Enabled · Model availability not verified" },
  runtime_disabled: { zh: "已停用 · 运行前请先启用", en: "Disabled · Enable before running" },
  runtime_unregistered: { zh: "未注册", en: "Not registered" },
  last_scan: { zh: "上次扫描", en: "Last scan" },
  found_in_scan: { zh: "上次扫描中已找到", en: "Found in last scan" },
  not_found_in_scan: { zh: "上次扫描中未找到", en: "Not found in last scan" },
  no_scan: { zh: "没有扫描结果", en: "No scan result" },
  skills: { zh: "技能", en: "Skills" },
  tools: { zh: "工具", en: "Tools" },
  not_read: { zh: "未读取 · 基于运行时提供的能力", en: "Not read · Based on capabilities exposed by the runtime" },

  // The footer.
  unsaved: { zh: "有未保存的更改", en: "Unsaved changes" },
  saved: { zh: "已保存", en: "Saved" },
  version_mark: { zh: " v", en: " v" },
  past_runs_keep: { zh: "过去的运行保留快照", en: "Past runs retain snapshots" },
  revert: { zh: "还原", en: "Revert" },
  reverted: { zh: "已恢复为已保存的版本。", en: "Restored to the saved version." },
  save_version: { zh: "保存新版本", en: "Save new version" },
  profile_saved: { zh: "档案已保存。现有任务和运行保留其设置。", en: "Profile saved. Existing tasks and runs keep their settings." },

  // Goals.
  manage_goal_links: { zh: "管理目标关联", en: "Manage goal links" },
  goal_links_updated: { zh: "目标关联已更新。", en: "Goal links updated." },
  no_goal_links: { zh: "尚未关联目标。", en: "No linked goals." },
  no_goals: { zh: "还没有目标。", en: "No goals yet." },

  // Tasks.
  member_runs: { zh: "次成员运行", en: "member runs" },
  open_task: { zh: "打开任务", en: "Open task" },
  no_tasks: { zh: "还没有使用此档案的任务。", en: "No tasks use this profile yet." },

  // Runs and versions.
  executions: { zh: "运行", en: "Runs" },
  versions: { zh: "版本", en: "Versions" },
  runtime_default_model: { zh: "运行时默认模型", en: "Runtime default model" },
  profile_mark: { zh: "档案", en: "Profile" },
  no_version: { zh: "—", en: "—" },
  view_trace: { zh: "查看轨迹", en: "View trace" },
  no_executions: { zh: "还没有运行。", en: "No runs yet." },
  model_default: { zh: "模型默认", en: "Model default" },
} satisfies Record<string, BothTexts>;
