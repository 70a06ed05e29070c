// The setup page's texts and the workbench banner's, in both languages.

import type { BothTexts } from "../../text/both_texts";

export const SETUP_TEXTS = {
  first_time_setup: { zh: "首次设置", en: "First-time setup" },
  local_discovery: { zh: "本机发现", en: "Local discovery" },
  setup_first_title: { zh: "连接你的智能体运行时", en: "Connect your Agent runtimes" },
  setup_title: { zh: "发现本机运行时与模型", en: "Discover local runtimes and models" },
  setup_line: {
    zh: "查找已安装的运行时和模型设置，然后把需要的添加到工作台。",
    en: "Find installed runtimes and model settings, then add the ones you want to the workbench.",
  },
  set_up_later: { zh: "稍后设置", en: "Set up later" },
  back_to_workbench: { zh: "返回工作台", en: "Back to workbench" },
  rescan: { zh: "重新扫描", en: "Rescan" },
  scanning_button: { zh: "正在扫描…", en: "Scanning…" },
  summary_scanning: { zh: "正在检查本机可执行文件与模型设置…", en: "Checking local executables and model settings…" },
  summary_done: { zh: "扫描完成 · 找到 {found} 个运行时与 {models} 项模型设置", en: "Scan complete · Found {found} runtimes and {models} model settings" },
  summary_failed: { zh: "扫描未完成", en: "Scan incomplete" },
  summary_ready: { zh: "准备扫描本机设置", en: "Ready to scan local settings" },
  runtimes: { zh: "运行时", en: "Runtimes" },
  import_runtime: { zh: "导入 {name}", en: "Import {name}" },
  status_scanning: { zh: "扫描中", en: "Scanning" },
  status_pending: { zh: "等待中", en: "Pending" },
  status_not_found: { zh: "未找到", en: "Not found" },
  status_version_failed: { zh: "版本检查失败", en: "Version check failed" },
  status_launch_options_needed: { zh: "需要启动参数", en: "Launch options needed" },
  status_found: { zh: "已找到", en: "Found" },
  model_count: { zh: "{count} 个模型", en: "{count} models" },
  settings: { zh: "设置", en: "Settings" },
  executable: { zh: "可执行文件", en: "Executable" },
  version: { zh: "版本", en: "Version" },
  version_unavailable: { zh: "版本不可用", en: "Version unavailable" },
  connection: { zh: "连接方式", en: "Connection" },
  generic_connection: { zh: "通用 CLI · 请确认非交互式启动参数", en: "Generic CLI · Confirm non-interactive launch options" },
  builtin_adapter: { zh: "{name} 内置适配器", en: "{name} built-in adapter" },
  version_failed_title: { zh: "已找到可执行文件，但版本检查失败", en: "Executable found, but version check failed" },
  version_failed_hint: { zh: "你可以先导入其路径，稍后在设置中检查该可执行文件。", en: "You can import its path and check the executable later in Settings." },
  // A runtime whose version check failed is imported turned off, and says so.
  imports_disabled: { zh: "将以停用状态导入", en: "Will be imported disabled" },
  imported_disabled: {
    zh: "这样导入的运行时会保持停用，直到版本检查通过后你在设置中启用它。",
    en: "Imported this way, it stays disabled until its version check passes and you enable it in Settings.",
  },
  generic_title: { zh: "需要通用启动参数", en: "Generic launch options needed" },
  configure_launch_options: { zh: "配置启动参数", en: "Configure launch options" },
  discovered_models: { zh: "发现的模型", en: "Discovered models" },
  local_default: { zh: "本机默认", en: "Local default" },
  no_models: { zh: "未找到显式模型", en: "No explicit models found" },
  sources_read: { zh: "已读取的来源", en: "Sources read" },
  scan_notes: { zh: "扫描说明", en: "Scan notes" },
  not_found_in: { zh: "未在常见安装位置找到：", en: "Not found in common install locations:" },
  nothing_found: {
    zh: "未找到可导入的运行时。请安装一个后重新扫描，或选择已有的可执行文件。",
    en: "No importable runtimes found. Install one and rescan, or choose an existing executable.",
  },
  step_install: { zh: "安装运行时的命令行工具。", en: "Install the runtime's command-line tool." },
  step_sign_in: { zh: "在该工具中登录并配置模型。", en: "Sign in and configure a model in the tool." },
  step_rescan: { zh: "回到这里重新扫描并导入。", en: "Rescan here and import it." },
  default_runtime: { zh: "默认运行时", en: "Default runtime" },
  keep_default: { zh: "保留当前默认", en: "Keep current default" },
  configure_manually: { zh: "手动配置", en: "Configure manually" },
  import_selected: { zh: "导入所选（{count}）并继续", en: "Import selected ({count}) and continue" },
  footer_note: {
    zh: "不会导入密钥。查询 Pi 模型可能会访问网络。发现的模型尚未验证能否实际使用。",
    en: "Secrets are not imported. Querying Pi models may use the network. Discovered models are not yet verified for actual use.",
  },
  banner: {
    zh: "你现在可以记录目标和任务；启动智能体前请先配置一个本机运行时。",
    en: "You can record goals and tasks now; configure a local runtime before starting an agent.",
  },
  scan_local_environment: { zh: "扫描本机环境", en: "Scan local environment" },
} satisfies Record<string, BothTexts>;

export function fill(text: string, values: Readonly<Record<string, string | number>>): string {
  return text.replace(/\{(\w+)\}/g, (whole, key: string) => (key in values ? String(values[key]) : whole));
}
