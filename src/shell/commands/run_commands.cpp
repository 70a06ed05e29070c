#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void start_run(CommandContext& ctx) {
    core::Json request;
    if (!ctx.read_args({arg("request", request)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void steer_run(CommandContext& ctx) {
    std::string run_id, member_id, prompt;
    if (!ctx.read_args({arg("runId", run_id), arg("memberId", member_id), arg("prompt", prompt)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void stop_run(CommandContext& ctx) {
    std::string run_id;
    std::optional<std::string> member_id;
    if (!ctx.read_args({arg("runId", run_id), optional_arg("memberId", member_id)})) return;
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void respond_runtime_permission(CommandContext& ctx) {
    std::string run_id, member_id, request_id;
    std::optional<std::string> option_id;
    if (!ctx.read_args({arg("runId", run_id), arg("memberId", member_id), arg("requestId", request_id),
                        optional_arg("optionId", option_id)})) {
        return;
    }
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

void active_runtime_turns(CommandContext& ctx) {
    if (!ctx.services()) return;
    ctx.answer_not_available();
}

}  // namespace veltrane::shell::commands
