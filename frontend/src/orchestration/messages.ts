import type { BothTexts } from "../text/both_texts";
// The orchestration's refusals and the step prompt's words, in both
// interface languages.


export const ORCHESTRATION_TEXTS = {
  not_desktop: { zh: "请在桌面应用中运行编排。", en: "Run orchestration in the desktop app." },
  empty_plan: { zh: "请先添加执行步骤", en: "Add execution steps first" },
  step_too_wide: { zh: "该步骤的成员数超过并行上限", en: "The step has more members than the parallel limit" },
  retry_failed_first: { zh: "请先重试失败的步骤：", en: "Retry the failed steps first: " },
  expected_output: { zh: "预期输出：", en: "Expected output: " },
  previous_results: { zh: "前置步骤结果：", en: "Previous step results: " },
} satisfies Record<string, BothTexts>;
