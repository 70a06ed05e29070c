// The artifacts' own texts.
import type { BothTexts } from "../text/both_texts";

export const ARTIFACT_TEXTS = {
  untitled_file: { zh: "未命名文件", en: "Untitled file" },
  task_not_found: { zh: "任务不存在", en: "Task not found" },
} satisfies Record<string, BothTexts>;
