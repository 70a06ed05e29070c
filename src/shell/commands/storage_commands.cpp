/*
 * Loads, saves, exports and describes the stored workspace. Each command reads its arguments, then
 * obtains the services, and gives its job the storage handle along with the values it needs. Full
 * and summary loads share run_load, and full and delta saves share run_save, differing only in the
 * mode passed. Those two helpers handle whole workspaces, so they also drop the large JSON tree
 * and return free memory before their job ends.
 */
#include <memory>

#include "platform/free_memory.hpp"
#include "shell/commands/commands.hpp"
#include "storage/event_pages.hpp"
#include "storage/storage_info.hpp"
#include "storage/task_export.hpp"
#include "storage/trace_readback.hpp"
#include "storage/workspace_load.hpp"
#include "storage/workspace_save.hpp"

namespace veltrane::shell::commands {
namespace {

void run_load(CommandContext& ctx, storage::LoadMode mode) {
    auto services = ctx.services();
    if (!services) return;
    // Inside these lambdas storage-> is the captured handle, while storage:: still means the
    // namespace, because a name before :: is looked up only among namespaces and types.
    ctx.run_compact_job([storage = services->storage, mode]() -> std::expected<std::string, std::string> {
        auto loaded = storage::load_workspace(*storage, mode);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        // The order matters: the text is written while the snapshot still exists, then the
        // snapshot is cleared, and only then can its memory be given back.
        std::string text = core::write_json_compact(*loaded);
        *loaded = nullptr;
        platform::return_free_memory();  // the snapshot was several times the size of its text
        return text;
    });
}

void run_save(CommandContext& ctx, storage::SaveMode mode) {
    // The tree is shared so that the job works on the one read_args filled, without copying it.
    // The pointer also lets the job clear the tree, although the lambda is not mutable.
    auto state = std::make_shared<core::Json>();
    if (!ctx.read_args({arg("state", *state)})) return;
    auto services = ctx.services();
    if (!services) return;
    ctx.run_job([storage = services->storage, state, mode]() -> std::expected<core::Json, std::string> {
        // The outcome is kept and examined only after the cleanup, so a failed save gives its
        // memory back just as a successful one does.
        auto saved = storage::save_workspace(*storage, *state, mode);
        *state = nullptr;
        platform::return_free_memory();  // what the save held goes back now, not at some later call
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
    // An absent upper value stays empty and reaches the page loader that way, so it is not
    // confused with zero.
    std::optional<std::int64_t> through;
    // `rows`: the page's own reader asks for the events as rows (event_rows.hpp).
    std::optional<bool> rows;
    if (!ctx.read_args({arg("taskId", task_id), arg("after", after), optional_arg("through", through),
                        optional_arg("rows", rows)})) {
        return;
    }
    auto services = ctx.services();
    if (!services) return;
    // Absent and false both choose events; only an explicit true chooses rows.
    const auto form = rows.value_or(false) ? storage::PageForm::rows : storage::PageForm::events;
    ctx.run_compact_job([storage = services->storage, task_id = std::move(task_id), after, through, form] {
        return storage::load_event_page(*storage, task_id, after, through, form);
    });
}

void load_trace_events(CommandContext& ctx) {
    std::vector<storage::TraceRef> refs;
    // Optional because the page may have no events to declare. When it is absent an empty
    // KnownEventIds takes its place below, so the reader sees no difference between the two.
    std::optional<storage::KnownEventIds> known;
    if (!ctx.read_args({record_arg("refs", refs, storage::read_trace_refs),
                        optional_record_arg("knownEventIds", known, storage::read_known_event_ids)})) {
        return;
    }
    auto services = ctx.services();
    if (!services) return;
    // References and known ids travel as one shared pair, first and second, so the job closure
    // carries a pointer and not the lists themselves.
    auto request = std::make_shared<std::pair<std::vector<storage::TraceRef>, storage::KnownEventIds>>(
        std::move(refs), std::move(known).value_or(storage::KnownEventIds{}));
    ctx.run_compact_job([storage = services->storage, request]() -> std::expected<std::string, std::string> {
        auto events = storage::read_trace_events(storage->data_dir, request->first, request->second);
        if (!events) return std::unexpected(std::move(events.error()));
        return storage::write_trace_events_json(*events);
    });
}

void save_state(CommandContext& ctx) { run_save(ctx, storage::SaveMode::full); }

void save_state_delta(CommandContext& ctx) { run_save(ctx, storage::SaveMode::delta); }

void storage_info(CommandContext& ctx) {
    auto services = ctx.services();
    if (!services) return;
    // The result is returned as it comes, so an error from the storage call becomes this command's
    // rejection.
    ctx.run_compact_job([storage = services->storage] { return storage::storage_info_blocking(storage->data_dir); });
}

void export_task(CommandContext& ctx) {
    // Shared for the same reason as the state in run_save: a task can be a large tree, and the job
    // reads it in place.
    auto task = std::make_shared<core::Json>();
    if (!ctx.read_args({arg("task", *task)})) return;
    auto services = ctx.services();
    if (!services) return;
    ctx.run_job([storage = services->storage, task]() -> std::expected<core::Json, std::string> {
        auto path = storage::export_task_file(storage->data_dir, *task);
        if (!path) return std::unexpected(std::move(path.error()));
        // The page is told where the export went: the answer is the path as a JSON string.
        return core::Json(std::move(*path));
    });
}

}  // namespace veltrane::shell::commands
