/*
 * Collects model names from settings.json in the given directory and from the supplied environment
 * map, and adds each to the runtime with a text saying where it came from. The file goes through
 * the strict JSON reader into a ClaudeSettings, which stays empty when the file is absent or
 * unusable, so the environment is still reported. One value is then settled as current before
 * anything is added, since the entries are marked against it.
 */
#include "discovery/claude_models.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "discovery/config_file.hpp"
#include "discovery/config_json.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

// Has to stay first in kModelVariables: its settings value is read as `env[0]`.
constexpr std::string_view kCurrentModelVariable = "ANTHROPIC_MODEL";
// In the order they are reported; the first alone decides the model in use.
constexpr std::array<std::string_view, 5> kModelVariables = {
    kCurrentModelVariable,           "ANTHROPIC_DEFAULT_OPUS_MODEL", "ANTHROPIC_DEFAULT_SONNET_MODEL",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL", "CLAUDE_CODE_SUBAGENT_MODEL",
};

struct ClaudeSettings {
    std::optional<std::string> model;
    std::array<std::optional<std::string>, kModelVariables.size()> env;  // by kModelVariables
};

// Null counts as absent for `model` and the variables, never for `env`
// itself; the other keys of the file and of `env` are ignored.
std::optional<ClaudeSettings> read_claude_settings(std::string_view text) {
    const std::optional<core::Json> document = parse_config_json(text);
    if (!document) return std::nullopt;
    // Keeps a pointer to `document`, which therefore has to outlive it. A root that is no object
    // fails here, reads as having no keys and is refused by the last check.
    StrictObject settings_object(*document);
    ClaudeSettings settings;
    settings.model = settings_object.optional_string("model", NullIs::absent);
    if (const core::Json* env = settings_object.optional_object("env")) {
        StrictObject env_object(*env);
        for (std::size_t i = 0; i < kModelVariables.size(); ++i) {
            settings.env[i] = env_object.optional_string(kModelVariables[i], NullIs::absent);
        }
        // The inner record has its own flag, which `settings_object` never sees. One variable of
        // the wrong type thus discards `model` too.
        if (!env_object.ok()) return std::nullopt;
    }
    if (!settings_object.ok()) return std::nullopt;
    return settings;
}

std::optional<std::string> from_process(const std::map<std::string, std::string>& model_env,
                                        std::string_view variable) {
    const auto found = model_env.find(std::string(variable));
    if (found == model_env.end()) return std::nullopt;
    // An empty value is returned as set, not as absent.
    return found->second;
}

}  // namespace

void discover_claude_models(DiscoveredRuntime& runtime, const std::string& claude_config_dir,
                            const std::map<std::string, std::string>& model_env) {
    const std::string path = join_path(claude_config_dir, "settings.json");
    ClaudeSettings settings;
    if (const std::optional<std::string> text = read_config_file(path, runtime)) {
        if (auto read = read_claude_settings(*text)) {
            settings = std::move(*read);
        } else {
            runtime.warnings.push_back(diagnostic_with_path(diagnostic::kJsonModelConfigInvalid, path));
        }
    }

    // Raw values are compared as written: values that trim to the same
    // identifier still conflict, and an empty one still counts.
    const std::optional<std::string>& settings_current = settings.env[0];
    const std::optional<std::string> process_current = from_process(model_env, kCurrentModelVariable);
    const bool conflict = settings_current && process_current && *settings_current != *process_current;
    std::optional<std::string> current;
    // When both are set they are equal here, so either will do. With `model` "a" and only the
    // process variable set, to "b", "b" is current; with "b" in settings and "c" in the process,
    // nothing is, and "a" does not step in.
    if (!conflict) current = settings_current ? settings_current : process_current ? process_current : settings.model;

    const auto is_current = [&](const std::string& value) { return current && value == *current; };
    if (current) add_discovered_model(runtime, *current, std::nullopt, diagnostic::kClaudeCurrentModel, true);
    if (settings.model) {
        add_discovered_model(runtime, *settings.model, std::nullopt, "settings.json / model",
                             is_current(*settings.model));
    }
    for (std::size_t i = 0; i < kModelVariables.size(); ++i) {
        const std::string_view variable = kModelVariables[i];
        // Another variable may hold the same text as the current model, but its entry is not
        // marked for it.
        const bool decides = variable == kCurrentModelVariable;
        if (settings.env[i]) {
            add_discovered_model(runtime, *settings.env[i], std::nullopt,
                                 "settings.json / env." + std::string(variable), decides && is_current(*settings.env[i]));
        }
        if (const std::optional<std::string> value = from_process(model_env, variable)) {
            add_discovered_model(runtime, *value, std::nullopt, diagnostic_with_detail(diagnostic::kProcessEnv, variable),
                                 decides && is_current(*value));
        }
    }

    if (conflict) runtime.warnings.emplace_back(diagnostic::kClaudeModelConflict);
    // Added on every call, whatever was found.
    runtime.warnings.emplace_back(diagnostic::kClaudeUserConfigOnly);
}

}  // namespace veltrane::discovery
