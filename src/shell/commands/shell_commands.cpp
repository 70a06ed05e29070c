#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void open_external_url(CommandContext& ctx) {
    std::string window, url;
    if (!ctx.read_window(window) || !ctx.read_args({arg("url", url)})) return;
    if (!ctx.require_main_window("This window cannot open external links.")) return;
    ctx.answer_not_available();
}

void read_clipboard_attachments(CommandContext& ctx) {
    std::string window;
    if (!ctx.read_window(window)) return;
    if (!ctx.require_main_window("This window cannot read clipboard attachments.")) return;
    ctx.answer_not_available();
}

void restart_app_after_update(CommandContext& ctx) {
    if (!ctx.updates() || !ctx.services()) return;
    ctx.answer_not_available();
}

}  // namespace veltrane::shell::commands
