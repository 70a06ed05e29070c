// The agent profile rules' messages, and the texts stored in a profile's
// revisions, in both interface languages.

import type { AgentProfileFields } from "../state";
import type { BothTexts } from "../text/both_texts";

export const AGENT_TEXTS = {
  name_blank: { zh: "请输入智能体名称。", en: "Enter an Agent name." },
  name_long: { zh: "智能体名称最多 80 个字符。", en: "Agent names can contain at most 80 characters." },
  role_blank: { zh: "请输入职责。", en: "Enter a role." },
  runtime_missing: { zh: "请选择已注册的运行时。", en: "Select a registered runtime." },
  disabled: { zh: "此智能体已停用。请先启用再分配。", en: "This Agent is disabled. Enable it before assigning." },
  not_linked: { zh: "任务成员未关联到此智能体档案。", en: "Task member is not linked to this Agent profile." },
  version_missing: {
    zh: "找不到此成员引用的档案版本。请重新选择档案，以安全保留任务中的覆盖设置。",
    en: "The profile version referenced by this member could not be found. Select the profile again to preserve task overrides safely.",
  },
  profile_gone: { zh: "智能体档案已不存在。", en: "Agent profile no longer exists." },
  default_role: { zh: "执行", en: "Execution" },
  created: { zh: "创建档案", en: "Created profile" },
  updated: { zh: "更新", en: "Updated " },
  label_separator: { zh: "、", en: ", " },
  copied_from: { zh: "复制自 ", en: "Copied from " },
  copy_suffix: { zh: " 副本", en: " copy" },
  runtime_unregistered: { zh: "运行时未注册。请打开设置。", en: "Runtime is not registered. Open Settings." },
  runtime_controls: {
    zh: "权限由运行时和适配器控制。请查看运行时设置。",
    en: "Permissions are controlled by the runtime and adapter. See Runtime Settings.",
  },
} satisfies Record<string, BothTexts>;

// The profile fields in the order change summaries name them.
export const PROFILE_FIELDS = [
  "name", "role", "instructions", "description", "runtimeId", "modelId", "reasoningEffort",
] as const satisfies readonly (keyof AgentProfileFields)[];

export const FIELD_LABELS: Readonly<Record<(typeof PROFILE_FIELDS)[number], BothTexts>> = {
  name: { zh: "名称", en: "name" },
  role: { zh: "职责", en: "role" },
  instructions: { zh: "职责指令", en: "instructions" },
  description: { zh: "说明", en: "description" },
  runtimeId: { zh: "Runtime", en: "Runtime" },
  modelId: { zh: "模型", en: "model" },
  reasoningEffort: { zh: "思考强度", en: "reasoning effort" },
};
