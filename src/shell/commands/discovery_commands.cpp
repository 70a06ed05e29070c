#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void probe_runtime(CommandContext& ctx) {
    std::string executable;
    if (!ctx.read_args({arg("executable", executable)})) return;
    ctx.answer_not_available();
}

void discover_local_environment(CommandContext& ctx) { ctx.answer_not_available(); }

}  // namespace veltrane::shell::commands
