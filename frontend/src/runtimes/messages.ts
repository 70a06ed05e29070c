import type { BothTexts } from "../text/both_texts";
// The runtime settings rules' messages in both interface languages. Checks
// return them (the settings page shows the first); the run start throws them.


export const RUNTIME_TEXTS = {
  kimi_arguments: {
    zh: "Kimi ACP 适配器不接受额外的启动参数。请选择模型或修改 Kimi 自身的配置。",
    en: "The Kimi ACP adapter does not accept extra launch arguments. Select a model or change Kimi’s own configuration.",
  },
  permissions_invalid: { zh: "权限设置无效。请重新配置此运行时。", en: "Invalid permission settings. Configure this runtime again." },
  codex_sandbox: { zh: "请选择有效的 Codex 文件访问模式。", en: "Choose a valid Codex file-access mode." },
  codex_network: { zh: "请选择有效的 Codex 网络策略。", en: "Choose a valid Codex network policy." },
  directories: {
    zh: "请输入绝对路径（以 / 开头），每行一个，最多 128 个目录。",
    en: "Enter absolute paths (starting with /), one per line, up to 128 directories.",
  },
  workspace_write_only: {
    zh: "额外可写目录和命令网络策略需要“工作区可写”模式。",
    en: "Extra writable directories and command network policy require Workspace write mode.",
  },
  override: {
    zh: "启动参数 {} 会覆盖访问权限。请移除它或继承运行时设置。",
    en: "Launch argument {} overrides access permissions. Remove it or inherit runtime settings.",
  },
  claude_mode: { zh: "请选择有效的 Claude Code 权限模式。", en: "Choose a valid Claude Code permission mode." },
  tool_rules: {
    zh: "请每行输入一条工具规则；规则不能以 - 开头，也不能为空。",
    en: "Enter tool rules one per line; rules cannot start with - or be empty.",
  },
  kimi_mode: { zh: "请选择有效的 Kimi 审批模式。", en: "Choose a valid Kimi approval mode." },
  generic_args: {
    zh: "权限参数必须是不超过 128 项的 JSON 字符串数组。",
    en: "Permission arguments must be a JSON string array with no more than 128 items.",
  },
  pi_value: { zh: "Pi 参数 {} 需要一个有效的值。", en: "Pi argument {} needs a valid value." },
  pi_unsupported: {
    zh: "Pi 适配器不支持参数 {}；模型、会话和协议设置由应用管理。",
    en: "The Pi adapter does not support argument {}; the app manages model, session, and protocol settings.",
  },
  effort_data_invalid: {
    zh: "模型的思考强度能力数据无效。请重新检测此模型。",
    en: "The model reasoning capability data is invalid. Detect this model again.",
  },
  effort_not_shared: {
    zh: "并非所有兼容的运行时都支持此思考强度。请选择其他强度或继承运行时默认值。",
    en: "This reasoning level is not supported by all compatible runtimes. Choose another level or inherit the runtime default.",
  },
  effort_invalid: { zh: "思考强度无效。请重新选择。", en: "Invalid reasoning level. Choose again." },
  effort_generic: {
    zh: "此运行时使用通用适配器。请将思考强度保持为运行时默认，并通过 CLI 参数配置。",
    en: "This runtime uses a generic adapter. Keep reasoning at Runtime default and configure it through CLI arguments.",
  },
  claude_bypass_as_root: {
    zh: "Veltrane 以 root 身份运行时，Claude Code 拒绝“跳过所有工具审批”。请在设置中为 Claude Code 选择其他工具审批模式。",
    en: "Claude Code refuses “Bypass all tool approvals” while Veltrane runs as root. Choose another tool approval mode for Claude Code in Settings.",
  },
  effort_unsupported: {
    zh: "所选思考强度不受此模型或运行时支持。请重新选择。",
    en: "The selected reasoning level is not supported by this model or runtime. Choose again.",
  },
  effort_conflict: {
    zh: "启动参数 {} 与所选思考强度冲突。请移除它或使用运行时默认。",
    en: "Launch argument {} conflicts with the selected reasoning level. Remove it or use Runtime default.",
  },
  model_names_blank: { zh: "请输入显示名称和实际的模型 ID。", en: "Enter a display name and the actual Model ID." },
  model_without_runtime: {
    zh: "请至少选择一个兼容的运行时，或停用该模型以在不绑定的情况下保存。",
    en: "Choose at least one compatible runtime, or disable the model to save it without a binding.",
  },
  model_duplicate: {
    zh: "此来源已有相同的模型 ID。请编辑现有模型。",
    en: "This source already has the same Model ID. Edit the existing model.",
  },
  provider_name_blank: { zh: "请输入连接名称。", en: "Enter a connection name." },
  provider_credential_env: {
    zh: "请只输入环境变量名，例如 OPENAI_API_KEY，不要包含等号或密钥值。",
    en: "Enter only an environment variable name, such as OPENAI_API_KEY, without an equals sign or secret value.",
  },
  provider_base_url: {
    zh: "Base URL 必须是不含用户名或密码的 HTTP(S) 地址。",
    en: "Base URL must be an HTTP(S) address without a username or password.",
  },
} satisfies Record<string, BothTexts>;

// The words of a permission profile's summary on the agent pages.
export const SUMMARY_TEXTS = {
  file_access: { zh: "文件访问", en: "File access" },
  network: { zh: "网络", en: "Network" },
  additional_directories: { zh: "附加目录", en: "Additional directories" },
  permission_mode: { zh: "权限模式", en: "Permission mode" },
  allow_deny_rules: { zh: "允许 / 拒绝规则", en: "Allow / deny rules" },
  codex_inherits: { zh: "继承本机 Codex 权限。", en: "Inherits local Codex permissions." },
  claude_inherits: { zh: "继承本机 Claude Code 权限。", en: "Inherits local Claude Code permissions." },
} satisfies Record<string, BothTexts>;

// Texts and plain parts joined in each language.
export function join_texts(parts: readonly (string | BothTexts)[]): BothTexts {
  const pick = (language: "zh" | "en") => parts.map((part) => typeof part === "string" ? part : part[language]).join("");
  return { zh: pick("zh"), en: pick("en") };
}

export const SUMMARY_COLON: BothTexts = { zh: "：", en: ": " };

// A message with its one placeholder filled in both languages.
export function fill(texts: BothTexts, value: string): BothTexts {
  return { zh: texts.zh.replace("{}", value), en: texts.en.replace("{}", value) };
}

// The names of the approval options the native adapters build, and Codex's
// title of a request without one.
export const APPROVAL_TEXTS = {
  allow_this_time: { zh: "允许本次", en: "Allow this time" },
  allow_once: { zh: "允许一次", en: "Allow once" },
  deny: { zh: "拒绝", en: "Deny" },
  confirm: { zh: "确认", en: "Confirm" },
  cancel: { zh: "取消", en: "Cancel" },
  codex_untitled: { zh: "Codex 工具权限请求", en: "Codex tool permission" },
} satisfies Record<string, BothTexts>;
