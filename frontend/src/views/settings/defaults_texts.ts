import type { BothTexts } from "../../text/both_texts";

// The execution defaults and the records and storage sections' texts.
export const DEFAULTS_TEXTS = {
  defaults_title: { zh: "执行默认值", en: "Execution defaults" },
  defaults_lead: { zh: "新任务和新成员使用这些默认值。", en: "New tasks and new members start with these defaults." },
  mode: { zh: "执行模式", en: "Execution mode" },
  mode_solo: { zh: "单智能体", en: "Single agent" },
  mode_team: { zh: "多智能体协作", en: "Multi-agent collaboration" },
  default_runtime: { zh: "默认运行时", en: "Default runtime" },
  choose_when_creating: { zh: "创建时选择", en: "Choose when creating" },
  disabled_suffix: { zh: "（已停用）", en: " (disabled)" },
  max_parallel: { zh: "最大并行成员数", en: "Maximum parallel members" },
  max_parallel_hint: { zh: "1–8 个成员。限制并发执行，不影响正在进行的运行。", en: "1–8 members. Limits concurrent execution without changing active runs." },
  default_directory: { zh: "默认工作目录", en: "Default working directory" },
  choose_directory: { zh: "选择目录", en: "Choose directory" },
  storage_title: { zh: "记录与存储", en: "Records & storage" },
  storage_location: { zh: "数据目录", en: "Data directory" },
  storage_size: { zh: "数据大小", en: "Data size" },
  bytes_exact: { zh: "{} 字节", en: "{} bytes" },
  refresh: { zh: "刷新", en: "Refresh" },
  loading: { zh: "正在读取…", en: "Reading…" },
  retention: {
    zh: "任务、消息和运行事件完整保存在本机数据库中，不会自动删除。删除任务时才会移除其记录。",
    en: "Tasks, messages, and run events are kept in full in the local database and are never deleted automatically. A task's records go only when the task is deleted.",
  },
  export_title: { zh: "导出任务", en: "Export task" },
  export_lead: { zh: "将当前任务及其完整历史导出为 JSON 文件。", en: "Export the current task with its full history as a JSON file." },
  export_task: { zh: "导出任务", en: "Export task" },
  current_task: { zh: "当前任务：", en: "Current task: " },
} satisfies Record<string, BothTexts>;
