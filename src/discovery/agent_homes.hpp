// Where each agent tool keeps its files, computed once per scan and then
// only read by every tool's model discovery.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace veltrane::discovery {

struct AgentHomes {
    std::string codex_home;         // CODEX_HOME, else HOME/.codex
    std::string claude_config_dir;  // CLAUDE_CONFIG_DIR, else HOME/.claude
    std::string trae_home;          // TRAE_HOME, else HOME/.trae
    std::string dsh_home;           // DSH_HOME, else HOME/.dsh
    std::string kimi_code_home;     // KIMI_CODE_HOME, else HOME/.kimi-code
    std::string pi_agent_dir;       // PI_CODING_AGENT_DIR, else HOME/.pi/agent
    // Claude Code's model variables that are set (and valid UTF-8), by name.
    std::map<std::string, std::string> model_env;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// From the application's environment.
AgentHomes current_agent_homes();
// From any environment, for tests.
AgentHomes agent_homes_from(const EnvironmentLookup& lookup);

}  // namespace veltrane::discovery
