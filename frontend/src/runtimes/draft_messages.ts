import type { BothTexts } from "../text/both_texts";
// The settings draft's messages in both interface languages: why a text of
// the draft does not parse, and why the draft cannot be saved.

export const DRAFT_TEXTS = {
  arguments_not_list: {
    zh: "请输入由字符串组成的 JSON 数组，例如 [\"--verbose\"]。",
    en: "Enter a JSON array of strings, such as [\"--verbose\"].",
  },
  arguments_not_json: {
    zh: "参数必须是有效的 JSON 数组。请检查引号和逗号。",
    en: "Arguments must be a valid JSON array. Check quotes and commas.",
  },
  permission_arguments_not_list: {
    zh: "权限参数必须是 JSON 字符串数组，例如 [\"--sandbox\", \"read-only\"]。",
    en: "Permission arguments must be a JSON string array, for example [\"--sandbox\", \"read-only\"].",
  },
  permission_arguments_not_json: {
    zh: "权限参数不是有效的 JSON 数组。请检查引号和逗号。",
    en: "Permission arguments are not a valid JSON array. Check quotes and commas.",
  },
  runtime_incomplete: {
    zh: "请输入运行时名称；已启用的运行时还需要可执行文件路径。",
    en: "Enter a runtime name; enabled runtimes also need an executable path.",
  },
  max_parallel: {
    zh: "最大并行成员数必须是 1 到 8 之间的整数。",
    en: "The maximum parallel members must be an integer from 1 to 8.",
  },
  default_runtime_disabled: {
    zh: "默认运行时已停用。请选择一个已启用的运行时或清除默认值。",
    en: "The default runtime is disabled. Choose an enabled runtime or clear the default.",
  },
  runtime_name_blank: { zh: "请输入运行时名称。", en: "Enter a runtime name." },
  model_unbound: {
    zh: "启用前请至少选择一个兼容的运行时。",
    en: "Choose at least one compatible runtime before enabling.",
  },
} satisfies Record<string, BothTexts>;

// A message about one named record: the name, ": " and the message.
export function named(name: string, texts: BothTexts): BothTexts {
  return { zh: `${name}: ${texts.zh}`, en: `${name}: ${texts.en}` };
}
