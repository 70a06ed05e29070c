#include "discovery/agent_homes.hpp"

#include <array>
#include <cstdlib>

#include "core/text.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::array<const char*, 5> kClaudeModelVariables = {
    "ANTHROPIC_MODEL",
    "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL",
    "CLAUDE_CODE_SUBAGENT_MODEL",
};

// A home variable counts only when it holds an absolute path; it is then used as it stands.
std::string home_directory(const EnvironmentLookup& lookup, const char* variable, const std::string& home,
                           std::string_view default_relative) {
    if (auto value = lookup(variable); value && value->starts_with('/')) return *value;
    return join_path(home, default_relative);
}

}  // namespace

AgentHomes agent_homes_from(const EnvironmentLookup& lookup) {
    const std::string home = lookup("HOME").value_or("");
    AgentHomes homes;
    homes.codex_home = home_directory(lookup, "CODEX_HOME", home, ".codex");
    homes.claude_config_dir = home_directory(lookup, "CLAUDE_CONFIG_DIR", home, ".claude");
    homes.trae_home = home_directory(lookup, "TRAE_HOME", home, ".trae");
    homes.dsh_home = home_directory(lookup, "DSH_HOME", home, ".dsh");
    homes.kimi_code_home = home_directory(lookup, "KIMI_CODE_HOME", home, ".kimi-code");
    homes.pi_agent_dir = home_directory(lookup, "PI_CODING_AGENT_DIR", home, ".pi/agent");
    for (const char* variable : kClaudeModelVariables) {
        auto value = lookup(variable);
        if (value && core::utf8_lossy(*value) == *value) homes.model_env.emplace(variable, std::move(*value));
    }
    return homes;
}

AgentHomes current_agent_homes() {
    return agent_homes_from([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace veltrane::discovery
