import type { BothTexts } from "../text/both_texts";
// What a run member is doing now, as the run feedback and the running page
// show it. Labels are kept as their English text, which names them; each has
// its Chinese form beside it so a view can pick the interface language.


export const ACTIVITY_LABELS = {
  "Starting runtime": "正在启动运行时",
  "Runtime started": "运行时已启动",
  "Receiving runtime output": "正在接收运行时输出",
  "Waiting for runtime output": "等待运行时输出",
  "Generating response": "正在生成回复",
  "Thinking": "正在思考",
  "Waiting for the next runtime step": "等待运行时的下一步",
  "Response received; waiting for the next runtime step": "已收到回复，等待运行时的下一步",
  "Tool returned; waiting for the next runtime step": "工具已返回，等待运行时的下一步",
  "Search complete; waiting for the next runtime step": "搜索完成，等待运行时的下一步",
  "Runtime error; finishing the turn": "运行时出错，正在结束本轮",
  "Runtime error; retrying": "运行时出错，正在重试",
  "Response complete; finishing the turn": "回复完成，正在结束本轮",
  "Response ended; finishing the turn": "回复已结束，正在结束本轮",
  "Searching the web": "正在搜索网络",
  "Calling tool": "正在调用工具",
  "Running tool": "正在运行工具",
  "Waiting for tool permission": "等待工具权限",
  "Permission choice submitted; waiting for runtime": "已提交权限选择，等待运行时",
  "Updating execution plan": "正在更新执行计划",
  "Waiting for Pi output": "等待 Pi 输出",
  "Pi request failed; finishing the turn": "Pi 请求失败，正在结束本轮",
  "Response received; waiting for the next Pi step": "已收到回复，等待 Pi 的下一步",
  "Tool returned; waiting for the next Pi step": "工具已返回，等待 Pi 的下一步",
  "Pi tool loop ended; waiting for follow-up work": "Pi 工具循环已结束，等待后续工作",
  "Pi request failed; retrying": "Pi 请求失败，正在重试",
  "Waiting for runtime": "等待运行时",
  "Run complete": "运行完成",
  "Run failed": "运行失败",
  "Stopped": "已停止",
  "Run interrupted": "运行已中断",
} as const;

export type ActivityLabel = keyof typeof ACTIVITY_LABELS;

// The labels of a tool that retries a failed request on its own: its turn goes on.
const RETRYING_LABELS: ReadonlySet<ActivityLabel> = new Set(["Runtime error; retrying", "Pi request failed; retrying"]);

export function is_retrying(activity: RunActivity): boolean {
  return RETRYING_LABELS.has(activity.label);
}

// For `pick_text`.
export function activity_label_text(label: ActivityLabel): BothTexts {
  return { zh: ACTIVITY_LABELS[label], en: label };
}

// Summaries that are labels of their own rather than the agent's words.
export const SUMMARY_LABELS = {
  "Run local command": "运行本地命令",
  "Update workspace files": "更新工作区文件",
  "Call tool": "调用工具",
} as const;

export type SummaryLabel = keyof typeof SUMMARY_LABELS;

export type ActivityPhase =
  | "starting" | "waiting" | "responding" | "web-search" | "tool"
  | "completed" | "failed" | "stopped" | "interrupted";

export interface RunActivity {
  readonly phase: ActivityPhase;
  readonly label: ActivityLabel;
  // At most 160 characters; in Chinese when `summaryEn` is set beside it.
  readonly summary?: string;
  readonly summaryEn?: string;
  readonly lastEventAt?: string;
  readonly memberId?: string;
  // In a failed run's summary: why the member failed, its failure's own text
  // followed by the last lines its process wrote to standard error, one a line.
  readonly failure?: string;
  // Beside that failure: what to change in the settings of the runtime
  // `runtimeId`, where the tool refused to run for a reason of its own.
  readonly advice?: { readonly text: BothTexts; readonly runtimeId: string };
}

export const INITIAL_ACTIVITY: RunActivity = Object.freeze({ phase: "starting", label: "Starting runtime" });

const SUMMARY_LIMIT = 160;

// Runs of CR, LF and tab become one blank; trimmed; at most 160 characters,
// never cutting a character in two.
export function compact_text(text: string): string {
  const flat = text.replace(/[\r\n\t]+/g, " ").trim();
  if (flat.length <= SUMMARY_LIMIT) return flat;
  let end = SUMMARY_LIMIT;
  const last = flat.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return flat.slice(0, end);
}
