#include "runtime/pi/pi_rpc_messages.hpp"

#include "core/json_members.hpp"
#include "core/text.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/pi/pi_launch_arguments.hpp"
#include "runtime/pi/pi_rpc_io.hpp"

namespace veltrane::runtime::pi {

namespace {

using core::find_member;
using core::Json;
using core::member_is_true;
using core::member_or_null;
using core::text_member;
using core::text_member_is;
using Result = std::expected<void, std::string>;

constexpr std::string_view kInterrupted = "The current Pi run was interrupted.";

[[nodiscard]] Result fail_with(std::string_view text) { return std::unexpected(std::string(text)); }

// The request of the turn that output goes to now, kept alive by `holder`.
const StartRequest* current_request(const PiRpcContext& context, TurnHandle& holder) {
    holder = current_turn(*context.route.turn);
    return holder ? &holder->request : nullptr;
}

// Pi is idle when it neither streams nor compacts and holds no pending message.
bool reports_idle(const Json& data) {
    const Json* streaming = find_member(data, "isStreaming");
    if (streaming == nullptr || !streaming->is_boolean() || streaming->get<bool>()) return false;
    if (member_is_true(data, "isCompacting")) return false;
    const Json* pending = find_member(data, "pendingMessageCount");
    const bool pending_positive = pending != nullptr &&
                                  ((pending->is_number_unsigned() && pending->get<std::uint64_t>() > 0) ||
                                   (pending->is_number_integer() && pending->get<std::int64_t>() > 0));
    return !pending_positive;
}

[[nodiscard]] Result start_conversation(PiRpcContext& context, const Json& data, const std::string& session_id) {
    PiRpcState& state = context.state;
    if (member_is_true(data, "isStreaming") || member_is_true(data, "isCompacting")) {
        return fail_with("Pi native session is already busy");
    }
    state.startup_done = true;
    TurnHandle turn;
    const StartRequest* request = current_request(context, turn);
    pi_emit_capabilities(context.route);
    pi_emit_session(context.route, session_id, request ? request->directory : std::string());
    emit_line(context.route,
              session_ready_line(session_id, member_or_null(data, "model"), member_or_null(data, "thinkingLevel")));
    // A turn stopped while Pi was starting never reaches Pi: the answer to
    // the abort written then settles it.
    if (state.aborted) return {};
    auto sent = pi_send_command(state, "prompt", {{"message", request ? request->prompt : std::string()}});
    if (!sent) return std::unexpected(sent.error());
    return {};
}

// A successful get_state answer of the current turn generation.
[[nodiscard]] Result handle_state(PiRpcContext& context, const Json& response) {
    PiRpcState& state = context.state;
    const Json& data = member_or_null(response, "data");
    const std::string* session = text_member(data, "sessionId");
    if (!session || session->empty()) return fail_with("Pi RPC returned no native session ID");
    TurnHandle turn;
    const StartRequest* request = current_request(context, turn);
    const bool other_than_requested = request && request->session_id && *request->session_id != *session;
    const bool other_than_known = state.session_id && *state.session_id != *session;
    if (other_than_requested || other_than_known) return fail_with("Pi did not resume the exact requested native session");
    state.session_id = *session;

    if (!state.startup_done) return start_conversation(context, data, *session);
    if (!state.state_query_in_flight) return {};
    state.state_query_in_flight = false;
    // Pi waits before its retry and is idle meanwhile; the retry's own
    // events, or the end of Pi's retrying, go on from here.
    if (state.retrying) return {};
    if (reports_idle(data)) {
        pi_settle_turn(state);
        return {};
    }
    if (!state.idle_check_started_at) state.idle_check_started_at = context.now;
    state.next_state_query_at = context.now + context.timings.idle_poll_interval;
    return {};
}

// Asks Pi whether it became idle; the answer settles the turn or polls again.
// A Pi that exits right after its turn cannot be asked any more, and that
// ends nothing here: what it wrote before it went (agent_settled) still
// settles the turn, and the end of its output fails a turn it did not.
[[nodiscard]] Result query_idle_state(PiRpcContext& context) {
    PiRpcState& state = context.state;
    state.idle_check_started_at = context.now;
    state.state_query_in_flight = pi_send_command(state, "get_state").has_value();
    return {};
}

// What a successful answer of the current generation changes.
[[nodiscard]] Result act_on_success(PiRpcContext& context, const std::string& command, const Json& response) {
    PiRpcState& state = context.state;
    if (command == "prompt") {
        if (text_member_is(member_or_null(response, "data"), "disposition", "handled")) {
            state.outcome = TurnFailed{"A Pi extension handled the input. No verifiable Agent completion result is available."};
        }
    } else if (command == "get_state") {
        return handle_state(context, response);
    } else if (command == "abort") {
        if (state.aborted && state.turn_running()) pi_settle_turn(state);
    } else if (command == "steer") {
        state.input_queued = true;
        emit_line(context.route, input_queued_line());
        // Input accepted after the turn settled joins the same turn again.
        if (!state.turn_running() && !state.aborted && !state.failed) {
            state.outcome = TurnStillRunning{};
            return query_idle_state(context);
        }
    }
    return {};
}

// The id of the pending command that a failed response without an id
// refuses: a Pi that does not know an optional command (clear_queue, in
// older versions) answers "Unknown command" without echoing the id, and
// that must not cost the conversation.
const std::string* refused_command_id(const PiRpcState& state, const Json& response) {
    const std::string* command = text_member(response, "command");
    if (command == nullptr || member_is_true(response, "success")) return nullptr;
    for (const auto& [id, pending] : state.pending_commands) {
        if (pending.type == *command) return &id;
    }
    return nullptr;
}

[[nodiscard]] Result handle_response(PiRpcContext& context, const Json& response) {
    PiRpcState& state = context.state;
    const std::string* id = text_member(response, "id");
    if (id == nullptr) id = refused_command_id(state, response);
    if (id == nullptr) return fail_with("Pi RPC response lacks a command ID");
    const std::string command_id = *id;  // a refused command's id leaves the table below
    const auto pending = state.pending_commands.find(command_id);
    if (pending == state.pending_commands.end()) return fail_with("Pi RPC returned an uncorrelated command response");
    const PiPendingCommand command = pending->second;
    state.pending_commands.erase(pending);
    if (!text_member_is(response, "command", command.type)) {
        return fail_with("Pi RPC response command does not match its request");
    }
    if (command.generation != state.turn_generation) {  // an answer of an earlier turn
        context.state_changed.notify_all();
        return {};
    }
    const bool success = member_is_true(response, "success");
    if (command.type == "steer") {
        if (auto slot = state.steer_acks.find(command_id); slot != state.steer_acks.end()) {
            slot->second = success ? PiSteerAck{PiSteerAck::Status::accepted, {}}
                                   : PiSteerAck{PiSteerAck::Status::rejected,
                                                "Pi rejected the additional input; inspect its native response in Trace"};
        }
        context.state_changed.notify_all();
    }
    if (success) {
        if (auto acted = act_on_success(context, command.type, response); !acted) return acted;
        emit_line(context.route, response);
        return {};
    }
    emit_line(context.route, response);
    if (command.type == "clear_queue") state.queue_clear_refused = true;
    if (command.type == "prompt" || command.type == "get_state") {
        state.outcome = TurnFailed{core::fill("Pi RPC rejected {}; inspect the trace", {command.type})};
        if (command.type == "get_state") {
            state.failed = true;
            context.state_changed.notify_all();
        }
    }
    return {};
}

[[nodiscard]] Result handle_agent_end(PiRpcContext& context, const Json& event) {
    emit_line(context.route, event);
    PiRpcState& state = context.state;
    if (!state.agent_started || member_is_true(event, "willRetry") || state.retrying || state.state_query_in_flight) {
        return {};
    }
    return query_idle_state(context);
}

// Pi retries a failed model request on its own: it ends the agent run,
// announces the retry, waits and runs the agent again. The turn goes on
// until Pi reports the retry's end; one that gave up settles the turn once
// Pi is idle (the last stop reason then says the request failed).
[[nodiscard]] Result handle_retry(PiRpcContext& context, const Json& event, bool started) {
    emit_line(context.route, event);
    PiRpcState& state = context.state;
    if (started) {
        state.retrying = true;
        state.idle_check_started_at.reset();
        state.next_state_query_at.reset();
        return {};
    }
    state.retrying = false;
    if (member_is_true(event, "success") || !state.agent_started || state.state_query_in_flight) return {};
    return query_idle_state(context);
}

[[nodiscard]] Result handle_agent_settled(PiRpcContext& context, const Json& event) {
    PiRpcState& state = context.state;
    if (!state.agent_started) return fail_with("Pi returned settled without a started Agent run");
    if (member_is_true(event, "aborted")) state.aborted = true;
    pi_settle_turn(state);
    emit_line(context.route, event);
    return {};
}

[[nodiscard]] Result cancel_dialog(PiRpcContext& context, const std::string& id, std::string_view method) {
    if (auto written = pi_write_dialog_cancel(context.state, id); !written) return written;
    emit_line(context.route, interaction_unsupported_line(method, Json(id)));
    return {};
}

Json permission_request_line(const std::string& id, const Json& dialog) {
    PermissionRequest request;
    request.request_id = id;
    PermissionToolCall tool_call;
    tool_call.title = member_or_null(dialog, "title");
    tool_call.raw_input = {{"message", member_or_null(dialog, "message")}};
    request.tool_call = tool_call.to_json();
    request.options = {PermissionOption{std::string(kAllowOnce), "Confirm", std::string(kAllowOnce)}.to_json(),
                       PermissionOption{std::string(kRejectOnce), "Cancel", std::string(kRejectOnce)}.to_json()};
    request.source = "pi-extension-confirm";
    return request.to_json();
}

[[nodiscard]] Result handle_dialog(PiRpcContext& context, const Json& dialog) {
    PiRpcState& state = context.state;
    const std::string* id = text_member(dialog, "id");
    if (id == nullptr) return fail_with("Pi extension UI request lacks an ID");
    const std::string method = core::text_member_or_empty(dialog, "method");
    if (method == "confirm") {
        TurnHandle turn;
        const StartRequest* request = current_request(context, turn);
        if (state.aborted || (request && pi_read_only_tools(request->runtime.args))) {
            return cancel_dialog(context, *id, method);
        }
        if (state.pending_confirmations.size() >= kMaxPendingConfirmations) {
            return fail_with("Pi sent too many pending confirmation requests");
        }
        state.pending_confirmations[*id] = dialog;
        emit_line(context.route, permission_request_line(*id, dialog));
        return {};
    }
    if (method == "select" || method == "input" || method == "editor") return cancel_dialog(context, *id, method);
    emit_line(context.route, dialog);  // notifications and the like need no answer
    return {};
}

}  // namespace

void pi_settle_turn(PiRpcState& state) {
    state.pending_confirmations.clear();
    state.idle_check_started_at.reset();
    state.next_state_query_at.reset();
    const std::string reason = state.last_stop_reason.value_or("");
    if (reason == "error") {
        state.outcome = TurnFailed{"The Pi model request failed. Check Trace."};
    } else if (reason == "length") {
        state.outcome = TurnFailed{"The Pi answer reached the output length limit. This turn did not complete."};
    } else if (state.aborted || reason == "aborted") {
        state.outcome = TurnFailed{std::string(kInterrupted)};
    } else if (reason == "stop") {
        state.outcome = TurnCompleted{};
    } else {
        state.outcome = TurnFailed{"Pi did not return a normally completed Agent answer."};
    }
}

std::expected<void, std::string> pi_handle_message(PiRpcContext& context, const Json& value) {
    PiRpcState& state = context.state;
    const std::string type = core::text_member_or_empty(value, "type");
    if (type == "response") return handle_response(context, value);
    if (type == "agent_start") {
        state.agent_started = true;
        state.last_stop_reason.reset();
        state.idle_check_started_at.reset();
        state.next_state_query_at.reset();
    } else if (type == "message_end") {
        const Json& message = member_or_null(value, "message");
        if (text_member_is(message, "role", "assistant")) {
            const std::string* reason = text_member(message, "stopReason");
            state.last_stop_reason = reason != nullptr ? std::optional<std::string>(*reason) : std::nullopt;
        }
    } else if (type == "queue_update") {
        // Pi says what it still holds: delivered steering input leaves its queue.
        const auto holds = [&](std::string_view key) {
            const Json* list = find_member(value, key);
            return list != nullptr && list->is_array() && !list->empty();
        };
        state.input_queued = holds("steering") || holds("followUp");
    } else if (type == "agent_end") {
        return handle_agent_end(context, value);
    } else if (type == "auto_retry_start" || type == "auto_retry_end") {
        return handle_retry(context, value, type == "auto_retry_start");
    } else if (type == "agent_settled") {
        return handle_agent_settled(context, value);
    } else if (type == "extension_ui_request") {
        return handle_dialog(context, value);
    }
    emit_line(context.route, value);
    return {};
}

}  // namespace veltrane::runtime::pi
