// The agent tools that a discovery scan covers, always in this order; the
// page's default settings mirror the same table. Each row is the one record
// of what differs per tool by its runtime id: where it keeps its files and
// its models are read from, where its installer puts its command, and what
// the generic adapter must give it. Nothing else compares a runtime id with
// a tool's.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "discovery/agent_homes.hpp"
#include "discovery/claude_models.hpp"
#include "discovery/codex_models.hpp"
#include "discovery/dsh_models.hpp"
#include "discovery/kimi_models.hpp"
#include "discovery/pi_models.hpp"
#include "discovery/report.hpp"
#include "discovery/traex_models.hpp"

namespace veltrane::discovery {

// How a tool run by the generic adapter, on a runtime without a generic
// permission profile, gets full access in its own way.
struct UnprofiledAccess {
    // Put in front of the configured arguments, unless one of those has one
    // of `permission_flags` as its flag name (the text before "=").
    std::span<const std::string_view> leading_arguments = {};
    std::span<const std::string_view> permission_flags = {};
    // Set in the tool's environment: to the application's own value when it
    // has one (valid UTF-8, empty included), else to `environment_default`.
    std::string_view environment_variable = {};
    std::string_view environment_default = {};
};

struct KnownRuntime {
    std::string_view id;
    std::string_view name;
    std::string_view executable;  // probed through the extended search path
    std::string_view adapter;     // how the run manager drives the tool
    AgentHome home = {};          // where the tool keeps its files
    // Reads the models the tool would use from its own files (under `home`,
    // its directory), whether or not it was found; none for a tool without rules.
    void (*read_models)(DiscoveredRuntime& runtime, const std::string& home, const AgentHomes& homes) = nullptr;
    UnprofiledAccess unprofiled_access = {};
    // Where the tool's own installer puts its command, under the home; the
    // search path holds it after ~/.local/bin.
    std::string_view command_directory = {};
};

inline constexpr std::string_view kTraexLeadingArguments[] = {"--permission-mode", "bypass_permissions"};
// Flags through which TraeX receives permissions of its own.
inline constexpr std::string_view kTraexPermissionFlags[] = {
    "-s", "-a", "-y", "-c", "-p", "--sandbox", "--profile", "--config", "--ask-for-approval", "--permission-mode",
    "--dangerously-bypass-approvals-and-sandbox"};

inline constexpr std::array<KnownRuntime, 6> kKnownRuntimes = {{
    {"codex", "Codex", "codex", "codex", {"CODEX_HOME", ".codex"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes&) {
         discover_codex_models(runtime, home);
     }},
    {"claude", "Claude Code", "claude", "claude", {"CLAUDE_CONFIG_DIR", ".claude"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes& homes) {
         discover_claude_models(runtime, home, homes.model_env);
     }},
    // Speaks the Codex protocol.
    {"traex", "TraeX", "traex", "codex", {"TRAE_HOME", ".trae"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes&) {
         discover_traex_models(runtime, home);
     },
     {.leading_arguments = kTraexLeadingArguments, .permission_flags = kTraexPermissionFlags}},
    {"deepseek-harness", "DeepSeek Harness", "dsh", "generic", {"DSH_HOME", ".dsh"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes&) {
         discover_dsh_models(runtime, home);
     },
     {.environment_variable = "DSH_PERMISSION_MODE", .environment_default = "danger-full-access"}},
    {"kimi", "Kimi CLI", "kimi", "kimi", {"KIMI_CODE_HOME", ".kimi-code"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes&) {
         discover_kimi_models(runtime, home);
     },
     {}, ".kimi-code/bin"},
    {"pi", "Pi", "pi", "pi", {"PI_CODING_AGENT_DIR", ".pi/agent"},
     [](DiscoveredRuntime& runtime, const std::string& home, const AgentHomes&) {
         query_pi_models(home, runtime);
     }},
}};

// The row of that runtime id, compared as exact text; none for any other tool.
constexpr const KnownRuntime* find_known_runtime(std::string_view id) {
    for (const KnownRuntime& row : kKnownRuntimes) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

}  // namespace veltrane::discovery
