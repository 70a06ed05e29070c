/*
 * Connects the names the page calls with the functions that answer them. A call enters through
 * dispatch_command, which looks its name up in one constant table and then either runs the handler
 * on the spot or spawns a task for it. The handler gets a CommandContext that owns the moved call,
 * and it answers through that. The same names also select which part of a payload may stay
 * unparsed, so a renamed command has to be changed in both places.
 */
#include "shell/command_table.hpp"

#include <array>

#include "core/text.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell {

namespace {

namespace c = commands;

// The size has to equal the number of rows. Extra rows fail to compile, but missing ones would
// leave trailing entries with an empty name and a null handler, and a call with an empty name
// would match those.
constexpr std::array<CommandEntry, 32> kCommands{{
    {"load_state", Runs::job, c::load_state},
    {"load_workspace_summary", Runs::job, c::load_workspace_summary},
    {"load_task_event_page", Runs::job, c::load_task_event_page},
    {"load_trace_events", Runs::job, c::load_trace_events},
    {"save_state", Runs::job, c::save_state},
    {"save_state_delta", Runs::job, c::save_state_delta},
    {"storage_info", Runs::job, c::storage_info},
    {"export_task", Runs::job, c::export_task},
    {"probe_runtime", Runs::job, c::probe_runtime},
    {"discover_local_environment", Runs::job, c::discover_local_environment},
    {"ensure_goal_assistant_directory", Runs::job, c::ensure_goal_assistant_directory},
    {"start_run", Runs::job, c::start_run},
    {"steer_run", Runs::job, c::steer_run},
    {"stop_run", Runs::table, c::stop_run},
    {"respond_runtime_permission", Runs::table, c::respond_runtime_permission},
    {"active_runtime_turns", Runs::table, c::active_runtime_turns},
    {"open_external_url", Runs::job, c::open_external_url},
    {"save_artifact", Runs::job, c::save_artifact},
    {"open_artifact", Runs::job, c::open_artifact},
    {"read_artifact", Runs::job, c::read_artifact},
    {"read_artifact_pdf_chunk", Runs::job, c::read_artifact_pdf_chunk},
    {"read_background_image", Runs::job, c::read_background_image},
    {"import_background_image", Runs::job, c::import_background_image},
    {"read_attachment_image", Runs::job, c::read_attachment_image},
    {"save_clipboard_file", Runs::job, c::save_clipboard_file},
    {"read_clipboard_attachments", Runs::table, c::read_clipboard_attachments},
    {"search_workspace_entries", Runs::job, c::search_workspace_entries},
    {"list_system_fonts", Runs::main, c::list_system_fonts},
    {"check_app_update", Runs::async, c::check_app_update},
    {"download_app_update", Runs::async, c::download_app_update},
    {"install_app_update", Runs::job, c::install_app_update},
    {"restart_app_after_update", Runs::table, c::restart_app_after_update},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// The returned span points at static storage or is empty, so the caller may keep it after the
// call.
std::span<const std::string_view> deferred_payload_path(std::string_view command) {
    // A saved workspace's tasks: the save builds and stores one task at a time.
    static constexpr std::array<std::string_view, 2> kSavedTasks = {"state", "tasks"};
    // Both saves read their workspace from the argument "state" in run_save, so the path has to
    // follow if that argument is renamed.
    if (command == "save_state" || command == "save_state_delta") return kSavedTasks;
    return {};
}

bool dispatch_command(CommandEnv& env, CommandCall call) {
    const CommandEntry* entry = nullptr;
    for (const auto& candidate : kCommands) {
        // The comparison is exact and case-sensitive, and the first match wins, so a second row
        // with the same name would never be reached.
        if (candidate.name == call.name) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) return false;

    if (entry->runs == Runs::table) {
        // This context lives on the stack and is gone when the handler returns, so a table handler
        // must not leave references to it in later work.
        CommandContext ctx(env, std::move(call));
        entry->handler(ctx);
        return true;
    }
    // Every other kind starts as an asynchronous part; the table never waits for it.
    auto ctx = std::make_shared<CommandContext>(env, std::move(call));
    // Both callbacks share the context, which keeps it alive until the task has run or been
    // cancelled. The second one rejects the call with the text it is given, so a cancelled task
    // still answers the page.
    env.tasks->spawn([ctx, handler = entry->handler] { handler(*ctx); },
                     [ctx](const std::string& cancelled) { ctx->reject(cancelled); });
    return true;
}

void answer_command_not_found(const CommandCall& call) {
    call.responder.reject(core::fill("Command {} not found", {call.name}));
}

}  // namespace veltrane::shell
