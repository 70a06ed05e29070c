import type { BothTexts } from "../../text/both_texts";
// The artifact list's and chips' texts.

export const ARTIFACT_VIEW_TEXTS = {
  list: { zh: "任务产物", en: "Task artifacts" },
  finding: { zh: "正在查找任务产物…", en: "Finding task artifacts…" },
  reply_content: { zh: "回复内容", en: "Reply content" },
  response_content: { zh: "回复内容", en: "Response content" },
  agent: { zh: "智能体", en: "Agent" },
  run: { zh: " · 运行 ", en: " · Run " },
  copy_link: { zh: "复制链接", en: "Copy link" },
  copy_path: { zh: "复制路径", en: "Copy path" },
  copy_content: { zh: "复制内容", en: "Copy content" },
  copied: { zh: "已复制", en: "Copied" },
  copy_failed: { zh: "复制失败，请重试。", en: "Copy failed. Try again." },
  preview: { zh: "预览 ", en: "Preview " },
  example: { zh: "示例", en: "Example" },
  example_note: { zh: "示例文件；本机上不存在", en: "Example file; not present on this computer" },
  accepted: { zh: "已验收", en: "Accepted" },
  pending_review: { zh: "待审核", en: "Pending review" },
  no_source: { zh: "未附来源", en: "No source attached" },
  empty_title: { zh: "暂无任务产物", en: "No task artifacts yet" },
  empty_body: {
    zh: "生成的文件、回复中引用的路径以及 HTML / Markdown 文档会自动显示在这里。",
    en: "Generated files, paths referenced in replies, and HTML / Markdown documents appear here automatically.",
  },
  submit_result: { zh: "手动提交结果", en: "Submit result manually" },
  chips: { zh: "回复中的产物", en: "Artifacts in this reply" },
} satisfies Record<string, BothTexts>;

export const SOURCE_LABELS = {
  inline: { zh: "回复中的文件内容", en: "File content in reply" },
  saved: { zh: "已另存为文件", en: "Saved as file" },
  tool: { zh: "工具修改的文件", en: "File changed by tool" },
  reply: { zh: "回复中引用", en: "Referenced in reply" },
} satisfies Record<string, BothTexts>;

// The demo task's example rows: a file name and where it would be.
export const DEMO_ROWS: readonly { readonly name: string; readonly location: string }[] = [
  { name: "CommandPalette.tsx", location: "src/components/CommandPalette.tsx" },
  { name: "useCommandSearch.ts", location: "src/hooks/useCommandSearch.ts" },
  { name: "command-palette.spec.ts", location: "tests/command-palette.spec.ts" },
];
