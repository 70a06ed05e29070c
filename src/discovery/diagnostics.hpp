// Discovery reports problems as codes, never as sentences: the page turns
// each code into text in the user's language. A diagnostic is a bare code
// (lower-case ASCII letters, digits and '_') or a code, U+001F and a detail.
#pragma once

#include <string>
#include <string_view>

namespace veltrane::discovery {

namespace diagnostic {
// The probe error of a row whose probe ended without a result.
inline constexpr std::string_view kRuntimeProbeIncomplete = "runtime_probe_incomplete";
// The whole rejection text of a scan that could not be completed.
inline constexpr std::string_view kLocalScanFailed = "local_scan_failed";

// Warnings of every runtime.
// A row without discovery rules whose executable was found.
inline constexpr std::string_view kRuntimeModelFormatUnsupported = "runtime_model_format_unsupported";
// The last warning of every runtime that reports models.
inline constexpr std::string_view kModelsUnverified = "models_unverified";
// A model beyond the 256th was dropped (warned once).
inline constexpr std::string_view kTooManyModels = "too_many_models";

// Problems with one file; the detail is the file's path.
inline constexpr std::string_view kConfigReadFailed = "config_read_failed";
inline constexpr std::string_view kConfigSkipped = "config_skipped";
inline constexpr std::string_view kConfigTooLarge = "config_too_large";
inline constexpr std::string_view kConfigInvalidUtf8 = "config_invalid_utf8";
inline constexpr std::string_view kJsonModelConfigInvalid = "json_model_config_invalid";
inline constexpr std::string_view kTomlModelConfigInvalid = "toml_model_config_invalid";
inline constexpr std::string_view kYamlModelConfigInvalid = "yaml_model_config_invalid";
inline constexpr std::string_view kTraexTomlInvalid = "traex_toml_invalid";

// Codex.
inline constexpr std::string_view kTooManyProfiles = "too_many_profiles";
inline constexpr std::string_view kCodexProfileMissing = "codex_profile_missing";
inline constexpr std::string_view kCodexUserConfigOnly = "codex_user_config_only";
inline constexpr std::string_view kCodexCurrentProfile = "codex_current_profile";  // model source
inline constexpr std::string_view kLocalModelCatalog = "local_model_catalog";      // model source
inline constexpr std::string_view kCodexModelCache = "codex_model_cache";          // model source
// Model source with the profile name as detail, or kConfiguredProfile for a name that is no identifier.
inline constexpr std::string_view kCodexProfileModel = "codex_profile_model";
inline constexpr std::string_view kConfiguredProfile = "configured_profile";

// Claude Code.
inline constexpr std::string_view kClaudeModelConflict = "claude_model_conflict";
inline constexpr std::string_view kClaudeUserConfigOnly = "claude_user_config_only";
inline constexpr std::string_view kClaudeCurrentModel = "claude_current_model";  // model source
inline constexpr std::string_view kProcessEnv = "process_env";  // model source, detail the variable's name

// TraeX.
inline constexpr std::string_view kTraexLegacyProfiles = "traex_legacy_profiles";
inline constexpr std::string_view kTraexProviderUnrecognized = "traex_provider_unrecognized";
inline constexpr std::string_view kTraexEmptyModelList = "traex_empty_model_list";
inline constexpr std::string_view kTraexModelListInvalid = "traex_model_list_invalid";
inline constexpr std::string_view kTraexUserConfigNote = "traex_user_config_note";
inline constexpr std::string_view kTraexTooManyProfiles = "traex_too_many_profiles";
inline constexpr std::string_view kTraexLegacyProfile = "traex_legacy_profile";                  // detail
inline constexpr std::string_view kTraexProfileOtherProvider = "traex_profile_other_provider";  // detail
inline constexpr std::string_view kTryingLocalCache = "trying_local_cache";  // detail: the listing's failure
inline constexpr std::string_view kTraexProfileCandidate = "traex_profile_candidate";  // model source
inline constexpr std::string_view kTraexModelCache = "traex_model_cache";              // model source
// Put before the suffix of a failed model listing (traex_query_timeout...).
inline constexpr std::string_view kTraexQueryPrefix = "traex_query_";

// Kimi Code.
inline constexpr std::string_view kKimiDefaultAliasMissing = "kimi_default_alias_missing";
inline constexpr std::string_view kKimiConfigInvalid = "kimi_config_invalid";
inline constexpr std::string_view kKimiAcpNote = "kimi_acp_note";

// DeepSeek Harness.
inline constexpr std::string_view kDshAdvancedYaml = "dsh_advanced_yaml";
inline constexpr std::string_view kDshExplicitModelsOnly = "dsh_explicit_models_only";
inline constexpr std::string_view kDshProvider = "dsh_provider";  // model source, detail the provider
inline constexpr std::string_view kConfiguredProvider = "configured_provider";

// Pi.
inline constexpr std::string_view kPiModelListUnrecognized = "pi_model_list_unrecognized";
inline constexpr std::string_view kPiModelNote = "pi_model_note";
// Put before the suffix of a failed model listing (pi_query_timeout...).
inline constexpr std::string_view kPiQueryPrefix = "pi_query_";
}  // namespace diagnostic

inline constexpr std::string_view kDetailSeparator = "\x1f";

// `code`, U+001F and `detail`, with every U+001F of the detail made a space.
std::string diagnostic_with_detail(std::string_view code, std::string_view detail);

// The same with a path as the detail, written as text (invalid UTF-8 becomes U+FFFD).
std::string diagnostic_with_path(std::string_view code, std::string_view path);

}  // namespace veltrane::discovery
