#include <memory>
#include <optional>

#include "platform/launch_command.hpp"
#include "shell/commands/commands.hpp"
#include "updates/check_app_update.hpp"
#include "updates/download_update.hpp"
#include "updates/install_update.hpp"

namespace veltrane::shell::commands {
namespace {

// The busy flag of one update operation, shared with its job. The job
// releases it before its answer goes out, so that the next operation the
// page sends the moment it sees the answer is not refused.
using HeldOperation = std::shared_ptr<updates::UpdateOperation>;

// Takes the busy flag for one operation; when another operation holds it,
// the command is refused and there is nothing to hold.
[[nodiscard]] std::optional<HeldOperation> begin_operation(CommandContext& ctx, AppUpdates& updates) {
    auto operation = updates::begin_update_operation(updates);
    if (!operation) {
        ctx.reject(operation.error());
        return std::nullopt;
    }
    return std::make_shared<updates::UpdateOperation>(std::move(*operation));
}

[[nodiscard]] std::expected<std::string, std::string> null_or_message(std::expected<void, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::string("null");
}

}  // namespace

void check_app_update(CommandContext& ctx) {
    auto updates = ctx.updates();
    if (!updates) return;
    auto updater = ctx.updater();
    if (!updater) return;
    auto held = begin_operation(ctx, *updates);
    if (!held) return;
    // The network work runs on the blocking pool, off the command workers.
    ctx.run_compact_job([held = *held, updates, updater]() -> std::expected<std::string, std::string> {
        auto answer = updates::check_app_update(*updater, *updates);
        held->release();
        return answer;
    });
}

void download_app_update(CommandContext& ctx) {
    auto updates = ctx.updates();
    if (!updates) return;
    Channel on_event;
    if (!ctx.read_args({ctx.channel_arg("onEvent", on_event)})) return;
    auto updater = ctx.updater();
    if (!updater) return;
    // The package goes to disk as it arrives, beside the workspace.
    auto folder = ctx.env().resolve_app_data_dir();
    if (!folder) {
        ctx.reject(folder.error());
        return;
    }
    auto held = begin_operation(ctx, *updates);
    if (!held) return;
    ctx.run_compact_job([held = *held, updates, updater, on_event,
                         folder = std::move(*folder)]() -> std::expected<std::string, std::string> {
        // Each event goes to the page as text; a channel the page closed drops it.
        auto downloaded = updates::download_app_update(
            *updater, *updates, [&on_event](std::string event) { on_event.send(core::Json(std::move(event))); },
            folder);
        held->release();
        return null_or_message(std::move(downloaded));
    });
}

void install_app_update(CommandContext& ctx) {
    auto updates = ctx.updates();
    if (!updates) return;
    auto services = ctx.services();
    if (!services) return;
    auto held = begin_operation(ctx, *updates);
    if (!held) return;
    auto job = updates::prepare_install(*updates, platform::recorded_launch_command().executable);
    if (!job) {
        ctx.reject(job.error());
        return;
    }
    ctx.run_compact_job(
        [held = *held, updates, services, job = std::move(*job)]() -> std::expected<std::string, std::string> {
            auto installed = updates::install_update_gate(job, services->runtime);
            if (installed) installed = updates::record_installed(*updates);
            held->release();
            return null_or_message(std::move(installed));
        },
        "The update installation task did not complete. Try again.");
}

}  // namespace veltrane::shell::commands
