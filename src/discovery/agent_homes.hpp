// Where each agent tool keeps its files, by its known-runtime row, computed
// once per scan and then only read by every tool's model discovery.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::discovery {

// Where one tool keeps its files, as its known-runtime row gives it: the
// directory an environment variable names (when it holds an absolute path),
// else one under the home.
struct AgentHome {
    std::string_view variable;
    std::string_view default_relative;
};

struct AgentHomes {
    // Each known tool's directory, by runtime id.
    std::map<std::string, std::string, std::less<>> by_runtime;
    // Claude Code's model variables that are set (and valid UTF-8), by name.
    std::map<std::string, std::string> model_env;

    // That tool's directory; empty for one without a home.
    [[nodiscard]] const std::string& of(std::string_view runtime_id) const;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// From the application's environment.
AgentHomes current_agent_homes();
// From any environment, for tests.
AgentHomes agent_homes_from(const EnvironmentLookup& lookup);

}  // namespace veltrane::discovery
