/*
 * Works out each known tool's directory and collects the model variables from an environment
 * passed in as a lookup function. current_agent_homes supplies the process environment; of() then
 * reads the finished result.
 */
#include "discovery/agent_homes.hpp"

#include <array>
#include <cstdlib>

#include "core/text.hpp"
#include "discovery/known_runtimes.hpp"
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
std::string home_directory(const EnvironmentLookup& lookup, const AgentHome& row, const std::string& home) {
    // "/opt/tool" is taken as it is; "tool" or an empty value falls back to the default under the
    // home.
    if (auto value = lookup(std::string(row.variable).c_str()); value && value->starts_with('/')) return *value;
    return join_path(home, row.default_relative);
}

}  // namespace

AgentHomes agent_homes_from(const EnvironmentLookup& lookup) {
    const std::string home = lookup("HOME").value_or("");
    AgentHomes homes;
    for (const KnownRuntime& row : kKnownRuntimes) {
        // A row without a variable gets no entry, so of() answers it with the empty string.
        if (row.home.variable.empty()) continue;
        homes.by_runtime.emplace(row.id, home_directory(lookup, row.home, home));
    }
    for (const char* variable : kClaudeModelVariables) {
        auto value = lookup(variable);
        // Invalid bytes would come back altered from utf8_lossy, so equality means the value is
        // valid UTF-8; other values are skipped.
        if (value && core::utf8_lossy(*value) == *value) homes.model_env.emplace(variable, std::move(*value));
    }
    return homes;
}

const std::string& AgentHomes::of(std::string_view runtime_id) const {
    // Static, so the returned reference stays valid when nothing is found.
    static const std::string kNone;
    const auto found = by_runtime.find(runtime_id);
    return found == by_runtime.end() ? kNone : found->second;
}

AgentHomes current_agent_homes() {
    return agent_homes_from([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace veltrane::discovery
