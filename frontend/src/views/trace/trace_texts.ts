import type { BothTexts } from "../../text/both_texts";
// The run inspector's texts.

export const TRACE_TEXTS = {
  heading: { zh: "运行活动", en: "Run activity" },
  export: { zh: "导出聊天和运行活动", en: "Export chat and run activity" },
  collapse: { zh: "收起检查器", en: "Collapse inspector" },
  loading: { zh: "正在加载执行轨迹…", en: "Loading execution trace…" },
  member_filter: { zh: "按成员筛选运行活动", en: "Filter run activity by member" },
  all_members: { zh: "全部成员", en: "All members" },
  errors_only: { zh: "仅显示错误", en: "Show errors only" },
  records: { zh: " 条记录", en: " records" },
  running: { zh: " 条运行中", en: " running" },
  live_records: { zh: "实时记录", en: "Live records" },
  list: {
    zh: "运行记录（使用方向键浏览；Home / End 跳到开头或末尾）",
    en: "Run records (use arrow keys to navigate; Home / End jumps to start or end)",
  },
  no_errors: { zh: "没有错误事件", en: "No error events" },
  no_errors_body: { zh: "当前筛选中没有可识别的错误。", en: "No recognized errors in the current filter." },
  waiting: { zh: "等待运行事件", en: "Waiting for run events" },
  waiting_body: {
    zh: "Agent 启动后，搜索、工具调用、回复和进程输出会显示在这里。",
    en: "After an Agent starts, searches, tool calls, replies, and process output appear here.",
  },
  input: { zh: "输入", en: "Input" },
  output: { zh: "输出", en: "Output" },
  no_input: { zh: "此记录未提供输入。", en: "No input was provided for this record." },
  waiting_output: { zh: "正在等待工具结果…", en: "Waiting for tool result…" },
  no_output_record: { zh: "此记录未提供输出。", en: "No output was provided for this record." },
  reply_content: { zh: "回复内容", en: "Reply content" },
  reasoning_content: { zh: "推理内容", en: "Reasoning content" },
  raw_records_count: { zh: " 条原始记录", en: " raw records" },
  tokens: { zh: " 个 token（估算）", en: " tokens" },
  copy: { zh: "复制", en: "Copy" },
  copy_full: { zh: "复制完整", en: "Copy full" },
  copied: { zh: "已复制", en: "Copied" },
  copy_failed: { zh: "复制失败", en: "Copy failed" },
  raw_records: { zh: "原始记录", en: "Raw records" },
  call: { zh: "调用", en: "Call" },
  previous: { zh: "上一页", en: "Previous" },
  next: { zh: "下一页", en: "Next" },
  copy_event: { zh: "复制事件输出", en: "Copy event output" },
  record: { zh: "记录", en: "Record" },
  output_segments: { zh: " 个输出片段", en: " output segments" },
  no_output: { zh: "无输出", en: "No output" },
  exit_code: { zh: "退出码", en: "Exit code" },
  unreadable: { zh: "无法显示此数据", en: "Unable to display this data" },
  example_events: { zh: "示例事件", en: "Example events" },
  local_records: { zh: "本地进程记录", en: "Local process records" },
  footer_note: {
    zh: "连续回复、推理流和匹配的工具调用已分组；原始记录保持完整。",
    en: "Continuous replies, reasoning streams, and matching tool calls are grouped; raw records remain intact.",
  },
} satisfies Record<string, BothTexts>;

// A call's status as its badge reads, before localisation.
export const CALL_PHASES = {
  running: "Running", completed: "Completed", failed: "Failed", stopped: "Stopped", incomplete: "Incomplete",
} as const;

export const STREAM_PHASES = {
  running: "In progress", received: "Received", completed: "Completed", stopped: "Stopped", incomplete: "Incomplete",
} as const;
