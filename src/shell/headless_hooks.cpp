#include "shell/headless_hooks.hpp"

#include <vector>

namespace veltrane::shell {

namespace {

// Filled by static initialisers only, before any thread starts.
std::vector<std::function<void(CommandEnv&)>>& hooks() {
    static std::vector<std::function<void(CommandEnv&)>> registered;
    return registered;
}

}  // namespace

void add_headless_env_hook(std::function<void(CommandEnv&)> hook) { hooks().push_back(std::move(hook)); }

void apply_headless_env_hooks(CommandEnv& env) {
    for (const auto& hook : hooks()) hook(env);
}

}  // namespace veltrane::shell
