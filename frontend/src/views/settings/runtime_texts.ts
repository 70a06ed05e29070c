import { agent_record } from "../../runtimes/adapters";
import { RUNTIME_ADAPTERS, type ProviderEntry, type RuntimeAdapter } from "../../state";
import type { BothTexts } from "../../text/both_texts";

// The runtimes section's and the access permissions' texts.
export const RUNTIME_TEXTS = {
  title: { zh: "运行时", en: "Runtimes" },
  lead: {
    zh: "登记本机智能体运行时、它们的可执行文件和访问权限。",
    en: "Register the agent runtimes on this machine, their executables, and their access permissions.",
  },
  search: { zh: "搜索运行时", en: "Search runtimes" },
  totals: { zh: "已登记 {registered} 个 · 已启用 {enabled} 个", en: "{registered} registered · {enabled} enabled" },
  no_match: { zh: "没有匹配的运行时。", en: "No runtimes match." },
  state_ready: { zh: "已启用 · 已设置路径", en: "Enabled · path set" },
  state_path_needed: { zh: "已启用 · 需要路径", en: "Enabled · path needed" },
  state_disabled: { zh: "已停用", en: "Disabled" },
  add_runtime: { zh: "添加运行时", en: "Add runtime" },
  add_runtime_lead: { zh: "新运行时以停用状态加入草稿。", en: "The new runtime joins the draft disabled." },
  display_name: { zh: "显示名称", en: "Display name" },
  adapter: { zh: "适配器", en: "Adapter" },
  executable: { zh: "可执行文件", en: "Executable" },
  executable_hint: { zh: "绝对路径或 PATH 中的命令名。", en: "An absolute path or a command name on PATH." },
  cancel: { zh: "取消", en: "Cancel" },
  add: { zh: "添加", en: "Add" },
  added: {
    zh: "运行时已加入草稿。请设置路径并启用后再用于新成员。",
    en: "Runtime added to the draft. Set its path and enable it before using it for new members.",
  },
  enable_runtime: { zh: "启用运行时", en: "Enable runtime" },
  disabling_note: {
    zh: "停用只影响新成员；正在运行的实例不受影响。",
    en: "Disabling affects only new members; active instances are unchanged.",
  },
  name: { zh: "名称", en: "Name" },
  choose_executable: { zh: "选择可执行文件", en: "Choose executable" },
  check_executable: { zh: "检查可执行文件", en: "Check executable" },
  checking: { zh: "正在检查…", en: "Checking…" },
  executable_blank: { zh: "请先输入可执行文件路径或命令名。", en: "Enter an executable path or command name first." },
  found_at: { zh: "找到：", en: "Found: " },
  version: { zh: "版本：", en: "Version: " },
  version_unavailable: { zh: "版本不可用", en: "Version unavailable" },
  found_last_time: { zh: "上次找到了可执行文件", en: "Executable found last time" },
  failed_last_time: { zh: "上次检查失败", en: "Previous check failed" },
  authentication: {
    zh: "登录：使用该运行时自身的登录，本应用不检查。",
    en: "Sign-in: uses the runtime's own login; the app does not check it.",
  },
  default_model: { zh: "新成员的默认模型", en: "Default model for new members" },
  follow_runtime_default: { zh: "跟随运行时默认", en: "Follow runtime default" },
  not_in_catalog: { zh: "（当前设置，不在目录中）", en: " (current setting, not in catalog)" },
  linked_models: { zh: "关联的模型", en: "Linked models" },
  no_linked_models: { zh: "目录中没有关联到此运行时的已启用模型。", en: "No enabled catalog model is linked to this runtime." },
  column_name: { zh: "名称", en: "Name" },
  column_model_id: { zh: "模型 ID", en: "Model ID" },
  column_reasoning: { zh: "思考强度", en: "Reasoning" },
  column_source: { zh: "来源", en: "Source" },
  runtime_configuration: { zh: "运行时配置", en: "Runtime configuration" },
  connection_not_found: { zh: "未找到连接", en: "Connection not found" },
  advanced: { zh: "高级", en: "Advanced" },
  arguments: { zh: "启动参数 JSON", en: "Startup arguments JSON" },
  // A runtime started once per message reads the message from its arguments.
  prompt_rule: {
    zh: "通用运行时的参数必须包含 {prompt}，运行时会将其替换为消息，例如 [\"--print\", \"{prompt}\"]。",
    en: "Generic runtime arguments must contain {prompt}, which is replaced by the message, for example [\"--print\", \"{prompt}\"].",
  },
  prompt_missing: { zh: "还没有参数包含 {prompt}：此运行时无法启动智能体。", en: "No argument contains {prompt} yet: this runtime cannot start an agent." },
  prompt_after_adding: {
    zh: "通用运行时需要包含 {prompt} 的启动参数；添加后在“高级”中设置。",
    en: "A generic runtime needs startup arguments containing {prompt}; set them under Advanced after adding it.",
  },
  notes: { zh: "备注", en: "Notes" },
  // Access permissions.
  permissions: { zh: "访问权限", en: "Access permissions" },
  applies_next_run: { zh: "用于下一次运行", en: "Applies to next run" },
  pi_note: {
    zh: "Pi 自身的工具与项目信任设置生效；可在启动参数中用 \"--tools\" 或 \"--no-tools\" 限制工具。",
    en: "Pi's own tool and project-trust settings apply; \"--tools\" or \"--no-tools\" in the launch arguments restrict tools.",
  },
  file_access: { zh: "文件访问范围", en: "File access scope" },
  codex_inherit: { zh: "继承 Codex 配置", en: "Inherit Codex configuration" },
  codex_read_only: { zh: "只读", en: "Read-only" },
  codex_workspace_write: { zh: "工作区可写", en: "Workspace write" },
  codex_full_access: { zh: "完全访问（关闭 Codex 沙箱）", en: "Full access (disable Codex sandbox)" },
  network: { zh: "沙箱命令网络", en: "Sandbox command network" },
  network_inherit: { zh: "继承运行时策略", en: "Inherit runtime policy" },
  network_deny: { zh: "禁止网络访问", en: "Deny network access" },
  network_allow: { zh: "允许网络访问", en: "Allow network access" },
  writable_directories: { zh: "额外可写目录", en: "Additional writable directories" },
  one_per_line: { zh: "每行一个绝对路径。", en: "One absolute path per line." },
  add_directory: { zh: "添加目录", en: "Add directory" },
  approval_mode: { zh: "工具审批模式", en: "Tool approval mode" },
  claude_inherit: { zh: "继承 Claude Code 配置", en: "Inherit Claude Code configuration" },
  claude_manual: { zh: "默认审批", en: "Default approval" },
  claude_accept_edits: { zh: "自动批准文件编辑", en: "Auto-approve file edits" },
  claude_plan: { zh: "计划模式（不做更改）", en: "Plan mode (no changes)" },
  claude_dont_ask: { zh: "只运行已批准的工具", en: "Run only approved tools" },
  claude_bypass: { zh: "跳过所有工具审批", en: "Bypass all tool approvals" },
  working_directories: { zh: "额外工作目录", en: "Additional working directories" },
  allowed_tools: { zh: "自动允许的工具", en: "Automatically allowed tools" },
  disallowed_tools: { zh: "禁止的工具", en: "Disallowed tools" },
  tool_rules_hint: { zh: "每行一条工具规则。", en: "One tool rule per line." },
  kimi_auto: { zh: "自动批准所有工具（默认）", en: "Auto-approve all tools (default)" },
  kimi_manual: { zh: "手动审批", en: "Manual approval" },
  permission_arguments: { zh: "权限参数 JSON", en: "Permission arguments JSON" },
  generic_note: {
    zh: "DeepSeek Harness 默认使用完全访问；自定义参数会覆盖应用的默认参数。",
    en: "DeepSeek Harness uses full access by default; custom arguments override the app's defaults.",
  },
} satisfies Record<string, BothTexts>;

// The adapters as the page names them.
export const ADAPTER_LABELS: Readonly<Record<RuntimeAdapter, string>> = Object.fromEntries(
  RUNTIME_ADAPTERS.map((adapter) => [adapter, agent_record(adapter).label]),
) as Record<RuntimeAdapter, string>;

// Where a catalog model is served from: its provider's name, the runtime's
// own configuration, or a provider record that is gone.
export function model_source(provider_id: string, providers: readonly ProviderEntry[]): BothTexts {
  if (provider_id === "") return RUNTIME_TEXTS.runtime_configuration;
  const name = providers.find((provider) => provider.id === provider_id)?.name;
  return name === undefined ? RUNTIME_TEXTS.connection_not_found : { zh: name, en: name };
}
