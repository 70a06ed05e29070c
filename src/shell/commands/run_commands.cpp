/*
 * Starts, steers, stops and reports agent turns. Starting and steering go through jobs because
 * they may block, while stopping, answering a permission request and listing turns act on the
 * shared live_turns and answer before they return. The last three are marked Runs::table and so
 * run on the main thread, where slow work would hold up the window.
 */
#include <memory>

#include "runtime/admission.hpp"
#include "runtime/run_request.hpp"
#include "runtime/turn_control.hpp"
#include "runtime/turn_input.hpp"
#include "runtime/turn_launch.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void start_run(CommandContext& ctx) {
    runtime::StartRequest request;
    if (!ctx.read_args({record_arg("request", request, runtime::read_start_request)})) return;
    auto services = ctx.services();
    if (!services) return;

    // Admission happens before the job is queued, so a refused start is answered at once. It comes
    // after the argument and service checks, so a call that fails those never takes a reservation.
    // The request is only read here, and is moved into the job afterwards.
    auto admitted = runtime::admit_turn(services->runtime, request);
    if (!admitted) {
        ctx.reject(admitted.error());
        return;
    }
    // The job owns the reservation; when the job never runs, dropping it
    // releases the pending entry.
    auto reservation = std::make_shared<runtime::StartupReservation>(std::move(*admitted));
    auto sink = runtime::make_runtime_event_sink(ctx.env().emit_json_text);
    ctx.run_job([manager = services->runtime, request = std::move(request), sink = std::move(sink),
                 reservation]() -> std::expected<core::Json, std::string> {
        // The launch takes the reservation over by moving it out of the shared pointer, so the job
        // can launch once. The null answer says that the launch succeeded; the sink built above is
        // what carries the runtime's events.
        auto launched = runtime::start_run_blocking(manager, request, sink, std::move(*reservation));
        if (!launched) return std::unexpected(std::move(launched.error()));
        return core::Json(nullptr);
    });
}

void steer_run(CommandContext& ctx) {
    std::string run_id, member_id, prompt;
    if (!ctx.read_args({arg("runId", run_id), arg("memberId", member_id), arg("prompt", prompt)})) return;
    auto services = ctx.services();
    if (!services) return;
    // Only live_turns is captured from the services, as steering needs nothing else. The lambda is
    // mutable so that the prompt can be moved on instead of copied.
    ctx.run_job([live_turns = services->runtime.live_turns, run_id = std::move(run_id), member_id = std::move(member_id),
                 prompt = std::move(prompt)]() mutable -> std::expected<core::Json, std::string> {
        auto steered = runtime::steer_run_blocking(*live_turns, run_id, member_id, std::move(prompt));
        if (!steered) return std::unexpected(std::move(steered.error()));
        return core::Json(nullptr);
    });
}

void stop_run(CommandContext& ctx) {
    std::string run_id;
    std::optional<std::string> member_id;
    if (!ctx.read_args({arg("runId", run_id), optional_arg("memberId", member_id)})) return;
    auto services = ctx.services();
    if (!services) return;
    // A missing memberId is passed on as an empty optional and not as an empty string, so the
    // callee can tell "no member named" from a named one.
    auto stopped = runtime::stop_run_turns(*services->runtime.live_turns, run_id, member_id);
    if (!stopped) {
        ctx.reject(stopped.error());
        return;
    }
    ctx.resolve(core::Json(nullptr));
}

void respond_runtime_permission(CommandContext& ctx) {
    std::string run_id, member_id, request_id;
    std::optional<std::string> option_id;
    if (!ctx.read_args({arg("runId", run_id), arg("memberId", member_id), arg("requestId", request_id),
                        optional_arg("optionId", option_id)})) {
        return;
    }
    auto services = ctx.services();
    if (!services) return;
    // An absent optionId likewise stays an empty optional, so a reply without a chosen option
    // still reaches the runtime.
    auto answered = runtime::respond_runtime_permission(*services->runtime.live_turns, run_id, member_id, request_id,
                                                        std::move(option_id));
    if (!answered) {
        ctx.reject(answered.error());
        return;
    }
    ctx.resolve(core::Json(nullptr));
}

void active_runtime_turns(CommandContext& ctx) {
    auto services = ctx.services();
    if (!services) return;
    auto turns = runtime::active_runtime_turns(*services->runtime.live_turns);
    if (!turns) {
        ctx.reject(turns.error());
        return;
    }
    // The turns are already JSON text, so they go out through resolve_compact and are not wrapped
    // in a core::Json string.
    ctx.responder().resolve_compact(runtime::active_turns_json(*turns));
}

}  // namespace veltrane::shell::commands
