// The trace's titles, phases and call notes. Entries and items carry the
// English text; the Chinese one is looked up when a view asks for Chinese, so
// the walk itself never depends on the language.

import type { BothTexts, Language } from "../text/both_texts";

const TITLES_ZH: Readonly<Record<string, string>> = {
  "Start runtime": "启动运行时",
  "Run completed": "运行完成",
  "Run failed": "运行失败",
  "Stop run": "停止运行",
  "Standard output": "标准输出",
  "Diagnostic output": "诊断输出",
  "Structured output": "结构化输出",
  "Partially parsed output": "部分解析的输出",
  "Runtime error": "运行时错误",
  "Generating response": "正在生成回复",
  "Reasoning summary": "推理摘要",
  "Reasoning status": "推理状态",
  "Reasoning": "推理",
  "Response status": "回复状态",
  "Response segment": "回复片段",
  "Content segment": "内容片段",
  "Agent response": "Agent 回复",
  "User message": "用户消息",
  "User input": "用户输入",
  "Tool message": "工具消息",
  "Tool arguments": "工具参数",
  "Tool result": "工具结果",
  "Tool progress": "工具进度",
  "Web search": "网页搜索",
  "Read web page": "读取网页",
  "Run command": "运行命令",
  "File changes": "文件变更",
  "Call MCP tool": "调用 MCP 工具",
  "Call tool": "调用工具",
  "Agent collaboration": "Agent 协作",
  "Update plan": "更新计划",
  "Update execution plan": "更新执行计划",
  "Create session": "创建会话",
  "Resume session": "恢复会话",
  "Initialize session": "初始化会话",
  "Session status": "会话状态",
  "Kimi session status": "Kimi 会话状态",
  "Pi session": "Pi 会话",
  "Run turn": "运行轮次",
  "Pi run turn": "Pi 运行轮次",
  "Model usage": "模型用量",
  "Model rerouted": "模型已切换",
  "Model configuration": "模型配置",
  "Client request rejected": "客户端请求被拒绝",
  "Run result": "运行结果",
  "Kimi run result": "Kimi 运行结果",
  "Kimi tool call": "Kimi 工具调用",
  "Await tool permission": "等待工具权限",
  "Permission request handled": "权限请求已处理",
  "Pi request failed": "Pi 请求失败",
};

const PHASES_ZH: Readonly<Record<string, string>> = {
  "Started": "已开始",
  "In progress": "进行中",
  "Receiving": "接收中",
  "Running": "运行中",
  "Completed": "已完成",
  "Failed": "失败",
  "Stopped": "已停止",
  "Ended": "已结束",
  "Received": "已接收",
  "Incomplete": "未完成",
};

export const CALL_NOTES = {
  stopped: { en: "Run stopped before a final tool result was received.", zh: "运行在收到最终工具结果前已停止。" },
  failed: { en: "This run failed before the final tool result was received.", zh: "此运行在收到最终工具结果前失败。" },
  ended: { en: "This run ended before the final tool result was received.", zh: "此运行在收到最终工具结果前已结束。" },
  partialArguments: {
    en: "Tool arguments are incomplete; showing the raw text received so far.",
    zh: "工具参数不完整；显示目前收到的原始文本。",
  },
  noInput: { en: "The runtime did not provide this tool’s input.", zh: "运行时未提供此工具的输入。" },
  searchWithoutText: {
    en: "The runtime reported that search finished but did not provide result text.",
    zh: "运行时报告搜索已完成，但未提供结果文本。",
  },
  noOutput: { en: "The runtime did not provide this tool’s output.", zh: "运行时未提供此工具的输出。" },
} as const satisfies Record<string, BothTexts>;

const NOTES_ZH: Readonly<Record<string, string>> = Object.fromEntries(
  Object.values(CALL_NOTES).map((note) => [note.en, note.zh]),
);

const UNCLASSIFIED_PREFIX = "Event: ";

export function unclassified_title(type: string): string {
  return UNCLASSIFIED_PREFIX + type;
}

export function localize_title(title: string, language: Language): string {
  if (language === "en") return title;
  if (title.startsWith(UNCLASSIFIED_PREFIX)) return `事件：${title.slice(UNCLASSIFIED_PREFIX.length)}`;
  return TITLES_ZH[title] ?? title;
}

export function localize_phase(phase: string, language: Language): string {
  return language === "en" ? phase : (PHASES_ZH[phase] ?? phase);
}

export function localize_note(note: string, language: Language): string {
  return language === "en" ? note : (NOTES_ZH[note] ?? note);
}
