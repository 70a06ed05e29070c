#include <memory>

#include "shell/commands/commands.hpp"
#include "updates/check_app_update.hpp"

namespace veltrane::shell::commands {

void check_app_update(CommandContext& ctx) {
    auto updates = ctx.updates();
    if (!updates) return;
    auto updater = ctx.updater();
    if (!updater) return;
    auto operation = updates::begin_update_operation(*updates);
    if (!operation) {
        ctx.reject(operation.error());
        return;
    }
    // The network work runs on the blocking pool, off the command workers.
    // The busy flag is released before the answer goes out, so that a
    // download sent the moment the page sees it is not refused.
    auto held = std::make_shared<updates::UpdateOperation>(std::move(*operation));
    ctx.run_compact_job([held, updates, updater]() -> std::expected<std::string, std::string> {
        auto answer = updates::check_app_update(*updater, *updates);
        held->release();
        return answer;
    });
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
