#include <memory>

#include "shell/commands/commands.hpp"
#include "storage/workspace_connection.hpp"
#include "storage/workspace_load.hpp"
#include "storage/workspace_save.hpp"

namespace veltrane::shell::commands {
namespace {

void run_load(CommandContext& ctx, storage::LoadMode mode) {
    auto services = ctx.services();
    if (!services) return;
    ctx.run_job([storage = services->storage, mode] {
        return storage::with_workspace_connection(
            *storage, [mode](sqlite3* db) { return storage::load_workspace_snapshot(db, mode); });
    });
}

void run_save(CommandContext& ctx, storage::SaveMode mode) {
    auto state = std::make_shared<core::Json>();
    if (!ctx.read_args({arg("state", *state)})) return;
    auto services = ctx.services();
    if (!services) return;
    ctx.run_job([storage = services->storage, state, mode]() -> std::expected<core::Json, std::string> {
        auto saved = storage::with_workspace_connection(
            *storage, [&](sqlite3* db) { return storage::save_snapshot_transaction(db, *state, mode); });
        if (!saved) return std::unexpected(std::move(saved.error()));
        return core::Json(nullptr);
    });
}

}  // namespace

void load_state(CommandContext& ctx) { run_load(ctx, storage::LoadMode::full); }

void load_workspace_summary(CommandContext& ctx) { run_load(ctx, storage::LoadMode::summary); }

void load_task_event_page(CommandContext& ctx) {
    std::string task_id;
    std::int64_t after = 0;
    std::optional<std::int64_t> through;
    if (!ctx.read_args({arg("taskId", task_id), arg("after", after), optional_arg("through", through)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void load_trace_events(CommandContext& ctx) {
    core::Json refs;
    std::optional<core::Json> known_event_ids;
    if (!ctx.read_args({arg("refs", refs), optional_arg("knownEventIds", known_event_ids)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void save_state(CommandContext& ctx) { run_save(ctx, storage::SaveMode::full); }

void save_state_delta(CommandContext& ctx) { run_save(ctx, storage::SaveMode::delta); }

void storage_info(CommandContext& ctx) {
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void export_task(CommandContext& ctx) {
    core::Json task;
    if (!ctx.read_args({arg("task", task)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

}  // namespace veltrane::shell::commands
