// The receiving half of the Claude Code connection: the initialize
// handshake and the handling of each message the reader thread reads. Only the
// control messages and the turn's result are interpreted; everything else is
// passed through to the run's output for the page.
#include <algorithm>

#include "core/json_members.hpp"
#include "runtime/claude/claude_connection.hpp"
#include "runtime/claude/claude_messages.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::claude {
namespace {

using core::member_is_true;
using core::member_or_null;
using core::text_member;
using core::text_member_is;

// Copies the text into an owned string, so a handler can return a literal directly as its error.
std::unexpected<std::string> error(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

// Sends only the initialize request. The user's prompt follows from handle_control_response once
// this request has been answered with success.
ClaudeConnection::Result ClaudeConnection::begin_handshake() {
    auto state = state_.lock();
    if (!state) return error("Claude lock unavailable");
    return write_request(*state, claude_initialize_request(state.value()->init_request_id));
}

// Marks the connection as failed in every case, but replaces the outcome only while the turn is
// still running, so a result that was already recorded survives the end of the stream.
void ClaudeConnection::reader_ended(const std::string& text) {
    auto state = state_.lock();
    if (!state) return;
    state.value()->failed = true;
    if (running(state.value()->outcome)) state.value()->outcome = TurnFailed{text};
}

ClaudeConnection::Result ClaudeConnection::handle_message(const core::Json& message) {
    // The lock is taken once here and handed down by reference. The handlers rely on it being held
    // and must not lock the state again.
    auto state = state_.lock();
    if (!state) return error("Claude lock unavailable");
    if (text_member_is(message, "type", "control_request")) return handle_control_request(*state, message);
    if (text_member_is(message, "type", "control_response")) return handle_control_response(*state, message);
    if (text_member_is(message, "type", "control_cancel_request")) {
        handle_cancel_request(*state, message);
        return {};
    }
    return handle_other_message(*state, message);
}

ClaudeConnection::Result ClaudeConnection::handle_control_request(StateLock& state, const core::Json& message) {
    const std::string* request_id = text_member(message, "request_id");
    // Without an id no answer could be addressed to the request, so this is an error and not a
    // refusal sent back.
    if (request_id == nullptr) return error("Claude permission request lacks an ID");
    const core::Json& request = member_or_null(message, "request");
    if (!text_member_is(request, "subtype", "can_use_tool")) {
        // Other kinds of control request are answered with an error response instead of being
        // dropped, so the sender gets a reply to its id.
        return write_request(state, claude_capability_refusal(*request_id));
    }
    // After a stop, or in plan mode, nobody is asked: the denial goes out right away and the
    // request never becomes pending. The output line follows only if the denial could be written.
    if (state->interrupt_requested || current_turn_is_plan_mode()) {
        if (auto written = write_permission_answer(state, *request_id, /*allow=*/false, nullptr); !written) {
            return written;
        }
        emit(permission_auto_denied_line(*request_id, "restricted-session"));
        return {};
    }
    auto& pending = state->pending_approvals;
    // The limit is tested before inserting, so the map never grows past it here. At the limit, a
    // repeated id is refused as well.
    if (pending.size() >= kClaudeMaxPendingApprovals) return error("Claude sent too many pending approval requests");
    // The input is kept because allowing the tool later sends it back. Below the limit, a repeated
    // id overwrites the earlier entry.
    pending.insert_or_assign(*request_id, ClaudePendingApproval{*request_id, member_or_null(request, "input")});
    emit(claude_permission_requested_line(*request_id, request));
    return {};
}

ClaudeConnection::Result ClaudeConnection::handle_control_response(StateLock& state, const core::Json& message) {
    const core::Json& response = member_or_null(message, "response");
    // Responses to other requests are ignored, for example the one to an interrupt, which carries
    // an id of its own.
    if (!text_member_is(response, "request_id", state->init_request_id)) return {};
    if (!text_member_is(response, "subtype", "success")) {
        return error("Claude native initialization was rejected; update the Claude executable");
    }
    state->initialized = true;
    emit_capabilities();
    if (state->interrupt_requested) {
        // Stopped while Claude Code was starting: its prompt is not sent, so
        // no result will end the turn; it ends here, the conversation kept.
        state->outcome = TurnFailed{"Claude turn was stopped before its prompt was sent"};
        return {};
    }
    auto turn = current_turn(*route_.turn);
    // The prompt is read from the turn routed at this moment; if there is none, an empty text is
    // sent.
    return write_user_message(state, turn ? turn->request.prompt : std::string());
}

void ClaudeConnection::handle_cancel_request(StateLock& state, const core::Json& message) {
    const std::string* request_id = text_member(message, "request_id");
    if (request_id == nullptr) return;
    // Erasing an id that is not pending does nothing, for example one that was denied
    // automatically, and the cancelled line is emitted all the same.
    state->pending_approvals.erase(*request_id);
    emit(permission_cancelled_line(*request_id));
}

ClaudeConnection::Result ClaudeConnection::handle_other_message(StateLock& state, const core::Json& message) {
    if (const std::string* session = text_member(message, "session_id"); session != nullptr && !session->empty()) {
        auto turn = current_turn(*route_.turn);
        // A session id is held against two others: the one the request asked to resume and the one
        // seen earlier on this connection. If the request named "A" and a message says "B", the
        // message is an error and is not emitted. With neither known, the first id that arrives is
        // adopted.
        const bool differs_from_requested =
            turn && turn->request.session_id && *turn->request.session_id != *session;
        const bool differs_from_known = state->session_id && *state->session_id != *session;
        if (differs_from_requested || differs_from_known) {
            return error("Claude did not resume the exact requested native session");
        }
        state->session_id = *session;
    }
    if (text_member_is(message, "type", "result")) {
        // The result is settled before it is emitted, so one that matches no outstanding message
        // returns an error and does not reach the output.
        if (auto settled = handle_result(state, message); !settled) return settled;
    }
    emit(message);
    return {};
}

ClaudeConnection::Result ClaudeConnection::handle_result(StateLock& state, const core::Json& message) {
    // Besides catching a stray result, this guarantees the non-empty queue that
    // settle_answered_messages needs.
    if (state->outstanding_messages.empty()) return error("Claude returned an uncorrelated turn result");
    settle_answered_messages(state, message);
    const bool success = !member_is_true(message, "is_error") && text_member_is(message, "subtype", "success");
    if (success) {
        // With messages still outstanding the outcome stays as it is and the turn goes on. For
        // example, with two outstanding and a result that settles one, only the next successful
        // result completes the turn.
        if (state->outstanding_messages.empty()) {
            state->outcome = state->session_id ? NativeTurnOutcome(TurnCompleted{})
                                               : NativeTurnOutcome(TurnFailed{"Claude result lacks a native session ID"});
        }
    } else {
        state->outcome = TurnFailed{"Claude returned a failed or incomplete native result; inspect the trace"};
        // Claude Code would go on with the queued follow-ups: needs_kill now holds.
        if (!state->outstanding_messages.empty()) state->failed = true;
    }
    // Runs for success and failure alike, so approvals opened before this result can no longer be
    // answered.
    state->pending_approvals.clear();
    return {};
}

// A result answers one user message. Claude Code folds messages that arrive
// while a turn works into that turn and then answers them all with one
// result, naming each in `user_message_uuids`: those are all settled.
void ClaudeConnection::settle_answered_messages(StateLock& state, const core::Json& result) {
    auto& outstanding = state->outstanding_messages;
    std::size_t settled = 0;
    // With outstanding messages a, b and c, a result naming a and b leaves c. An id that is not
    // outstanding, or is listed a second time, is skipped without counting.
    if (const core::Json& answered = member_or_null(result, "user_message_uuids"); answered.is_array()) {
        for (const core::Json& id : answered) {
            if (!id.is_string()) continue;
            if (const auto found = std::ranges::find(outstanding, id.get_ref<const std::string&>());
                found != outstanding.end()) {
                outstanding.erase(found);
                ++settled;
            }
        }
    }
    // When no listed id matched, or there was no list, the result is taken to answer the message
    // at the front. The queue must not be empty here, which handle_result has checked.
    if (settled == 0) outstanding.pop_front();
}

}  // namespace veltrane::runtime::claude
