import type { BothTexts } from "../../text/both_texts";
// The texts of the reference picker and of attachments.

export const ATTACHMENT_TEXTS = {
  picker: { zh: "工作目录中的文件和文件夹", en: "Files and folders in working directories" },
  no_directories: { zh: "请先为目标添加工作目录。", en: "Add a working directory to the goal first." },
  finding: { zh: "正在查找文件…", en: "Finding files…" },
  no_matches: { zh: "没有匹配项。请输入更多路径。", en: "No matches. Type more of the path." },
  truncated: { zh: "结果不完整。请输入更多文件名或路径。", en: "Partial results. Type more of the file name or path." },
  message_attachments: { zh: "消息附件", en: "Message attachments" },
  reading_image: { zh: "正在读取图片 ", en: "Reading image " },
  preview_unavailable: { zh: "图片预览不可用", en: "Image preview unavailable" },
  retry: { zh: "重试", en: "Retry" },
  undecodable: { zh: "无法解码图片。请检查文件后重试。", en: "Image could not be decoded. Check the file and retry." },
  close_preview: { zh: "关闭图片预览", en: "Close image preview" },
  remove_attachment: { zh: "移除附件 ", en: "Remove attachment " },
} satisfies Record<string, BothTexts>;
