// Which models Claude Code will use: its settings.json (`model` and the model
// variables of its `env` block) and the same variables in the application's
// environment. Nothing is run, nothing written.
#pragma once

#include <map>
#include <string>

#include "discovery/report.hpp"

namespace veltrane::discovery {

// `model_env`: the model variables set in the application's environment, as
// the scan took them once (AgentHomes::model_env).
void discover_claude_models(DiscoveredRuntime& runtime, const std::string& claude_config_dir,
                            const std::map<std::string, std::string>& model_env);

}  // namespace veltrane::discovery
