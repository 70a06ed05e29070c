#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void load_state(CommandContext& ctx) {
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void load_workspace_summary(CommandContext& ctx) {
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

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

void save_state(CommandContext& ctx) {
    core::Json state;
    if (!ctx.read_args({arg("state", state)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void save_state_delta(CommandContext& ctx) {
    core::Json state;
    if (!ctx.read_args({arg("state", state)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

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
