#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void check_app_update(CommandContext& ctx) {
    if (!ctx.updates()) return;
    ctx.answer_not_available();
}

void download_app_update(CommandContext& ctx) {
    Channel on_event;
    if (!ctx.read_args({ctx.channel_arg("onEvent", on_event)})) return;
    if (!ctx.updates()) return;
    ctx.answer_not_available();
}

void install_app_update(CommandContext& ctx) {
    if (!ctx.updates() || !ctx.services()) return;
    ctx.answer_not_available();
}

}  // namespace veltrane::shell::commands
