// @vitest-environment node
import { describe, expect, it } from "vitest";
import { diagnostic_source_text, diagnostic_text } from "./diagnostics";
import { PLAIN_DIAGNOSTICS } from "./diagnostic_texts";

const US = "\u001f";

// Every code without a detail, with the sentence the user reads in English.
const PLAIN_ENGLISH: readonly [string, string][] = [
  ["runtime_probe_incomplete", "Runtime detection could not complete."],
  ["local_scan_failed", "The local scan could not complete. Please try again."],
  ["runtime_model_format_unsupported", "This runtime’s model configuration format is not supported yet. Add models and launch arguments in Settings."],
  ["models_unverified", "Models came from configuration, cache, or a CLI list. Their availability has not been verified."],
  ["too_many_models", "Too many model entries; only the first 256 are shown."],
  ["too_many_profiles", "Too many profiles; only the first 128 and the selected profile were checked."],
  ["codex_profile_missing", "The profile selected in config.toml does not exist. Confirm the default model."],
  ["codex_user_config_only", "Only user configuration was checked. Project settings, managed policies, or launch arguments may override the default model."],
  ["claude_model_conflict", "The process environment and settings.json specify different default models. The runtime will choose its own default."],
  ["claude_user_config_only", "Only user configuration and inherited model environment variables were checked. Project or managed settings may override them; shell startup files were not read."],
  ["kimi_default_alias_missing", "The Kimi default model alias is not in models. Fix the configuration in Kimi CLI."],
  ["kimi_config_invalid", "Could not parse the Kimi Code models in config.toml."],
  ["kimi_acp_note", "Uses the Kimi Code CLI ACP protocol. Confirm manual approval mode before running. Model and reasoning settings inherit the runtime defaults; the legacy Python kimi-cli is incompatible."],
  ["dsh_advanced_yaml", "The DSH configuration contains tags or reference syntax. Automatic parsing was skipped; add models manually."],
  ["dsh_explicit_models_only", "Only explicit models in settings.yaml were found. Configure profiles, plugin directories, and provider routing in launch arguments."],
  ["pi_model_list_unrecognized", "The Pi model list format was not recognized. Models from configuration were retained."],
  ["pi_model_note", "Pi models use provider/model IDs and inherit Pi reasoning settings. The scan does not load extensions; add extension models manually. Project settings may override defaults."],
  ["traex_legacy_profiles", "TraeX no longer supports top-level profile / profiles settings. Select one with --profile and <name>.traecli.toml. No default model was marked."],
  ["traex_provider_unrecognized", "The TraeX model_provider format was not recognized. Model catalog and cache queries were skipped."],
  ["traex_empty_model_list", "TraeX CLI returned an empty model list."],
  ["traex_model_list_invalid", "Could not parse the TraeX model list JSON; trying the local cache."],
  ["traex_user_config_note", "The TraeX default model comes from user configuration. It shares the Codex execution protocol and resumes task sessions."],
  ["traex_too_many_profiles", "Too many TraeX profiles; only the first 128 were checked."],
  ["pi_query_unsupported", "Pi model queries are not supported on this platform."],
  ["pi_query_start_failed", "Could not start the Pi model query."],
  ["pi_query_read_failed", "Could not read the Pi model query result."],
  ["pi_query_timeout", "The Pi model query timed out."],
  ["pi_query_failed", "The Pi model query did not complete successfully."],
  ["pi_query_status_failed", "Could not get the Pi model query status."],
  ["pi_query_too_large", "The Pi model query result exceeds the size limit."],
  ["pi_query_invalid_utf8", "The Pi model query result is not valid UTF-8 text."],
  ["traex_query_unsupported", "TraeX model queries are not supported on this platform."],
  ["traex_query_start_failed", "Could not start the TraeX model query."],
  ["traex_query_read_failed", "Could not read the TraeX model query result."],
  ["traex_query_timeout", "The TraeX model query timed out."],
  ["traex_query_failed", "The TraeX model query did not complete successfully."],
  ["traex_query_status_failed", "Could not get the TraeX model query status."],
  ["traex_query_too_large", "The TraeX model query result exceeds the size limit."],
  ["traex_query_invalid_utf8", "The TraeX model query result is not valid UTF-8 text."],
];

describe("diagnostic_text", () => {
  it("shows every plain code as its English sentence, and a Chinese one for each", () => {
    expect(PLAIN_DIAGNOSTICS.size).toBe(PLAIN_ENGLISH.length);
    for (const [code, english] of PLAIN_ENGLISH) {
      expect(diagnostic_text(code, "en")).toBe(english);
      expect(diagnostic_text(code, "zh")).not.toBe(code);
      // A report an older version stored in Chinese reads in English.
      expect(diagnostic_text(diagnostic_text(code, "zh"), "en")).toBe(english);
    }
  });

  it.each([
    ["a path after the separator", `config_read_failed${US}/home/me/.codex/config.toml`, "en",
      "Could not read configuration file: /home/me/.codex/config.toml"],
    ["a detail in the middle", `traex_legacy_profile${US}work`, "en", "TraeX profile work uses a legacy profile configuration and was skipped."],
    ["a listing failure retried from the cache", `trying_local_cache${US}traex_query_timeout`, "en",
      "The TraeX model query timed out; trying the local cache."],
    ["the retry in Chinese", `trying_local_cache${US}traex_query_timeout`, "zh", "TraeX 模型查询超时；正在尝试本地缓存。"],
    ["a retried failure that is no code", `trying_local_cache${US}exit status 3!`, "en", "exit status 3; trying the local cache."],
    ["the rejection of a failed scan", "  Error: local_scan_failed ", "en", "The local scan could not complete. Please try again."],
    ["an unknown code", "brand_new_code", "en", "brand_new_code"],
    ["an unknown code with a detail", `brand_new_code${US}x`, "en", `brand_new_code${US}x`],
    ["a sentence of another origin", "Permission denied.", "zh", "Permission denied."],
    ["an older Chinese detail message", "无法读取配置文件：/tmp/a.toml", "en", "Could not read configuration file: /tmp/a.toml"],
    ["an older Chinese profile message", "TraeX 配置档案 work 使用其他提供方，其模型未合并；请通过启动参数选择它。", "en",
      "TraeX profile work uses another provider. Its models were not merged; select it with launch arguments."],
    ["an older Chinese cache retry", "Pi 模型查询超时；正在尝试本地缓存。", "en", "The Pi model query timed out; trying the local cache."],
    ["an older Chinese text kept in Chinese", "无法读取配置文件：/tmp/a.toml", "zh", "无法读取配置文件：/tmp/a.toml"],
  ] as const)("%s", (_name, value, language, expected) => {
    expect(diagnostic_text(value, language)).toBe(expected);
  });
});

describe("diagnostic_source_text", () => {
  it.each([
    ["plain labels joined", "codex_current_profile · codex_model_cache", "en", "config.toml / current profile · models_cache.json / cache"],
    ["a profile's model", `codex_profile_model${US}fast`, "en", "config.toml / profiles.fast.model"],
    ["an environment variable", `process_env${US}ANTHROPIC_MODEL`, "zh", "进程环境 / ANTHROPIC_MODEL"],
    ["a TraeX candidate", `traex_profile_candidate${US}work`, "en", "work.traecli.toml / candidate (--profile work)"],
    ["a plain text", "config.toml / model", "en", "config.toml / model"],
    ["an older Chinese label", "本地模型目录 · 进程环境 / X", "en", "Local model catalog · Process environment / X"],
  ] as const)("%s", (_name, value, language, expected) => {
    expect(diagnostic_source_text(value, language)).toBe(expected);
  });
});
