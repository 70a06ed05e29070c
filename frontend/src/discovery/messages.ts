// The refusals and failures of the setup flow, in both languages.

import type { BothTexts } from "../text/both_texts";

export const DISCOVERY_TEXTS = {
  save_failed: {
    zh: "无法保存配置：{error}。请重试；扫描结果已保留。",
    en: "Could not save configuration: {error}. Please retry; the scan results are preserved.",
  },
  select_one: {
    zh: "请至少选择一个已检测到的运行时，或手动配置一个。",
    en: "Select at least one detected runtime or configure one manually.",
  },
} satisfies Record<string, BothTexts>;
