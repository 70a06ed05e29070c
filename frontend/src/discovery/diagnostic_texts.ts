// The sentences behind the native side's diagnostic codes and model source
// labels, in both languages. Older versions stored the Chinese sentences
// themselves in reports; the English view translates those back through
// these same tables.

import { KNOWN_RUNTIMES } from "../state/known_runtimes";
import type { BothTexts } from "../text/both_texts";

// Codes that stand alone.
export const PLAIN_DIAGNOSTICS: ReadonlyMap<string, BothTexts> = new Map([
  ["runtime_probe_incomplete", { zh: "运行时检测未能完成。", en: "Runtime detection could not complete." }],
  ["local_scan_failed", { zh: "本机扫描未能完成，请重试。", en: "The local scan could not complete. Please try again." }],
  ["runtime_model_format_unsupported", {
    zh: "暂不支持此运行时的模型配置格式。请在设置中添加模型与启动参数。",
    en: "This runtime’s model configuration format is not supported yet. Add models and launch arguments in Settings.",
  }],
  ["models_unverified", {
    zh: "模型来自配置、缓存或 CLI 列表，尚未验证是否可用。",
    en: "Models came from configuration, cache, or a CLI list. Their availability has not been verified.",
  }],
  ["too_many_models", { zh: "模型条目过多，仅显示前 256 个。", en: "Too many model entries; only the first 256 are shown." }],
  ["too_many_profiles", {
    zh: "配置档案过多，仅检查了前 128 个与当前选中的配置档案。",
    en: "Too many profiles; only the first 128 and the selected profile were checked.",
  }],
  ["codex_profile_missing", {
    zh: "config.toml 中选中的配置档案不存在。请确认默认模型。",
    en: "The profile selected in config.toml does not exist. Confirm the default model.",
  }],
  ["codex_user_config_only", {
    zh: "仅检查了用户配置。项目设置、托管策略或启动参数可能覆盖默认模型。",
    en: "Only user configuration was checked. Project settings, managed policies, or launch arguments may override the default model.",
  }],
  ["claude_model_conflict", {
    zh: "进程环境与 settings.json 指定了不同的默认模型。运行时将自行选择默认模型。",
    en: "The process environment and settings.json specify different default models. The runtime will choose its own default.",
  }],
  ["claude_user_config_only", {
    zh: "仅检查了用户配置与继承的模型环境变量。项目或托管设置可能覆盖它们；未读取 shell 启动文件。",
    en: "Only user configuration and inherited model environment variables were checked. Project or managed settings may override them; shell startup files were not read.",
  }],
  ["kimi_default_alias_missing", {
    zh: "Kimi 默认模型别名不在 models 中。请在 Kimi CLI 中修正配置。",
    en: "The Kimi default model alias is not in models. Fix the configuration in Kimi CLI.",
  }],
  ["kimi_config_invalid", { zh: "无法解析 config.toml 中的 Kimi Code 模型。", en: "Could not parse the Kimi Code models in config.toml." }],
  ["kimi_acp_note", {
    zh: "使用 Kimi Code CLI 的 ACP 协议。运行前请确认手动批准模式。模型与推理设置继承运行时默认值；旧版 Python kimi-cli 不兼容。",
    en: "Uses the Kimi Code CLI ACP protocol. Confirm manual approval mode before running. Model and reasoning settings inherit the runtime defaults; the legacy Python kimi-cli is incompatible.",
  }],
  ["dsh_advanced_yaml", {
    zh: "DSH 配置包含标签或引用语法，已跳过自动解析；请手动添加模型。",
    en: "The DSH configuration contains tags or reference syntax. Automatic parsing was skipped; add models manually.",
  }],
  ["dsh_explicit_models_only", {
    zh: "仅找到 settings.yaml 中显式列出的模型。请在启动参数中配置档案、插件目录与提供方路由。",
    en: "Only explicit models in settings.yaml were found. Configure profiles, plugin directories, and provider routing in launch arguments.",
  }],
  ["pi_model_list_unrecognized", {
    zh: "无法识别 Pi 模型列表格式，已保留配置中的模型。",
    en: "The Pi model list format was not recognized. Models from configuration were retained.",
  }],
  ["pi_model_note", {
    zh: "Pi 模型使用 provider/model ID，并继承 Pi 的推理设置。扫描不加载扩展；扩展模型请手动添加。项目设置可能覆盖默认值。",
    en: "Pi models use provider/model IDs and inherit Pi reasoning settings. The scan does not load extensions; add extension models manually. Project settings may override defaults.",
  }],
  ["traex_legacy_profiles", {
    zh: "TraeX 已不再支持顶层 profile / profiles 设置。请使用 --profile 与 <name>.traecli.toml 选择配置档案。未标记默认模型。",
    en: "TraeX no longer supports top-level profile / profiles settings. Select one with --profile and <name>.traecli.toml. No default model was marked.",
  }],
  ["traex_provider_unrecognized", {
    zh: "无法识别 TraeX 的 model_provider 格式，已跳过模型目录与缓存查询。",
    en: "The TraeX model_provider format was not recognized. Model catalog and cache queries were skipped.",
  }],
  ["traex_empty_model_list", { zh: "TraeX CLI 返回了空的模型列表。", en: "TraeX CLI returned an empty model list." }],
  ["traex_model_list_invalid", {
    zh: "无法解析 TraeX 模型列表 JSON；正在尝试本地缓存。",
    en: "Could not parse the TraeX model list JSON; trying the local cache.",
  }],
  ["traex_user_config_note", {
    zh: "TraeX 默认模型来自用户配置。它与 Codex 共用执行协议，并可恢复任务会话。",
    en: "The TraeX default model comes from user configuration. It shares the Codex execution protocol and resumes task sessions.",
  }],
  ["traex_too_many_profiles", { zh: "TraeX 配置档案过多，仅检查了前 128 个。", en: "Too many TraeX profiles; only the first 128 were checked." }],
  ...KNOWN_RUNTIMES.flatMap(({ id, name, model_query }) => (model_query === true ? query_texts(id, name) : [])),
]);

// The eight failures of a tool's model listing, alike for each tool that queries its own.
function query_texts(prefix: string, tool: string): [string, BothTexts][] {
  return [
    [`${prefix}_query_unsupported`, { zh: `此平台不支持 ${tool} 模型查询。`, en: `${tool} model queries are not supported on this platform.` }],
    [`${prefix}_query_start_failed`, { zh: `无法启动 ${tool} 模型查询。`, en: `Could not start the ${tool} model query.` }],
    [`${prefix}_query_read_failed`, { zh: `无法读取 ${tool} 模型查询结果。`, en: `Could not read the ${tool} model query result.` }],
    [`${prefix}_query_timeout`, { zh: `${tool} 模型查询超时。`, en: `The ${tool} model query timed out.` }],
    [`${prefix}_query_failed`, { zh: `${tool} 模型查询未成功完成。`, en: `The ${tool} model query did not complete successfully.` }],
    [`${prefix}_query_status_failed`, { zh: `无法获取 ${tool} 模型查询状态。`, en: `Could not get the ${tool} model query status.` }],
    [`${prefix}_query_too_large`, { zh: `${tool} 模型查询结果超过大小限制。`, en: `The ${tool} model query result exceeds the size limit.` }],
    [`${prefix}_query_invalid_utf8`, { zh: `${tool} 模型查询结果不是有效的 UTF-8 文本。`, en: `The ${tool} model query result is not valid UTF-8 text.` }],
  ];
}

// Codes that carry a detail D: the text before and after it.
export interface DetailText {
  readonly before: BothTexts;
  readonly after: BothTexts;
}

const prefix = (zh: string, en: string): DetailText => ({ before: { zh, en }, after: { zh: "", en: "" } });

export const DETAIL_DIAGNOSTICS: ReadonlyMap<string, DetailText> = new Map([
  ["config_read_failed", prefix("无法读取配置文件：", "Could not read configuration file: ")],
  ["config_skipped", prefix("已跳过非普通文件或超过 2 MiB 的配置文件：", "Skipped a non-regular or over-2 MiB configuration file: ")],
  ["config_too_large", prefix("无法读取配置或超过大小限制：", "Could not read configuration or it exceeded the size limit: ")],
  ["config_invalid_utf8", prefix("配置不是有效的 UTF-8：", "Configuration is not valid UTF-8: ")],
  ["json_model_config_invalid", prefix("无法解析 JSON 模型配置：", "Could not parse JSON model configuration: ")],
  ["toml_model_config_invalid", prefix("无法解析 TOML 模型配置：", "Could not parse TOML model configuration: ")],
  ["yaml_model_config_invalid", prefix("无法解析 YAML 模型配置：", "Could not parse YAML model configuration: ")],
  ["traex_toml_invalid", prefix("无法解析 TraeX TOML 模型配置：", "Could not parse TraeX TOML model configuration: ")],
  ["traex_legacy_profile", {
    before: { zh: "TraeX 配置档案 ", en: "TraeX profile " },
    after: { zh: " 使用旧版配置档案格式，已跳过。", en: " uses a legacy profile configuration and was skipped." },
  }],
  ["traex_profile_other_provider", {
    before: { zh: "TraeX 配置档案 ", en: "TraeX profile " },
    after: {
      zh: " 使用其他提供方，其模型未合并；请通过启动参数选择它。",
      en: " uses another provider. Its models were not merged; select it with launch arguments.",
    },
  }],
]);

// `trying_local_cache`: the failure's sentence without its final mark, then this.
export const CACHE_RETRY_SUFFIX: BothTexts = { zh: "；正在尝试本地缓存。", en: "; trying the local cache." };

// Model source labels without a detail.
export const PLAIN_SOURCES: ReadonlyMap<string, BothTexts> = new Map([
  ["codex_current_profile", { zh: "config.toml / 当前配置档案", en: "config.toml / current profile" }],
  ["configured_profile", { zh: "已配置的配置档案", en: "configured profile" }],
  ["local_model_catalog", { zh: "本地模型目录", en: "Local model catalog" }],
  ["codex_model_cache", { zh: "models_cache.json / 缓存", en: "models_cache.json / cache" }],
  ["claude_current_model", { zh: "Claude Code / 当前模型配置", en: "Claude Code / current model configuration" }],
  ["configured_provider", { zh: "已配置的提供方", en: "configured provider" }],
]);

// Model source labels with a detail: the label made of the detail (already
// shown as a source where the label nests one).
export const DETAIL_SOURCES: ReadonlyMap<string, (detail: string, nested: string) => BothTexts> = new Map([
  ["codex_profile_model", (_detail: string, nested: string) => ({
    zh: `config.toml / profiles.${nested}.model`, en: `config.toml / profiles.${nested}.model`,
  })],
  ["process_env", (detail: string) => ({ zh: `进程环境 / ${detail}`, en: `Process environment / ${detail}` })],
  ["dsh_provider", (_detail: string, nested: string) => ({
    zh: `settings.yaml / llm-pi-ai.providers.${nested}`, en: `settings.yaml / llm-pi-ai.providers.${nested}`,
  })],
  ["traex_profile_candidate", (detail: string) => ({
    zh: `${detail}.traecli.toml / 候选（--profile ${detail}）`, en: `${detail}.traecli.toml / candidate (--profile ${detail})`,
  })],
  ["traex_model_cache", (detail: string) => ({ zh: `models_cache.json / ${detail} / 缓存`, en: `models_cache.json / ${detail} / cache` })],
]);
