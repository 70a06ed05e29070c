import type { BothTexts } from "../../text/both_texts";
// The reasoning-effort selector's own texts, picked in the interface language.


export const EFFORT_SELECTOR_TEXTS = {
  model_default: { zh: "模型默认", en: "Model default" },
  invalid: { zh: "配置无效，请重新选择", en: "Invalid configuration; choose again" },
  invalid_compact: { zh: "配置无效", en: "Invalid configuration" },
  unavailable: { zh: "当前配置不可用", en: "Not available for current configuration" },
  not_recorded: { zh: "未记录", en: "Not recorded" },
} satisfies Record<string, BothTexts>;
