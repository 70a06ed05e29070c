// Changes that a test build of the headless runner makes to the command
// environment (a scripted save dialog, say), registered before main runs
// and applied once the runner has assembled its own. The application and
// the plain runner register none.
#pragma once

#include <functional>

#include "shell/command_context.hpp"

namespace veltrane::shell {

void add_headless_env_hook(std::function<void(CommandEnv&)> hook);
void apply_headless_env_hooks(CommandEnv& env);

}  // namespace veltrane::shell
