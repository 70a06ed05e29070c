/*
 * Carries the run manager's side of a Claude Code conversation: prompts, follow-ups, approval
 * answers and interrupts go out, and the state of the turn is reported back. The operations work
 * under the state lock, checking ClaudeState before they write or emit. A turn is active while
 * `outcome` holds TurnStillRunning; send_prompt puts it back to that for a later turn, which needs
 * a finished handshake and a settled earlier outcome. `failed` is set here but not cleared, and
 * once set it makes send_prompt and steer refuse.
 */
#include "runtime/claude/claude_connection.hpp"

#include "core/ids.hpp"
#include "core/refusal.hpp"
#include "runtime/claude/claude_launch_arguments.hpp"
#include "runtime/claude/claude_messages.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::claude {
namespace {

constexpr std::string_view kLockUnavailable = "Claude lock unavailable";
constexpr AgentWriteTexts kWriteTexts{.cannot_write = "Cannot write Claude native request",
                                      .disconnected = "Claude native input disconnected"};

// The initialization limit counts from construction, so time spent before the handshake begins is
// part of the 60 seconds.
ClaudeState initial_state() {
    ClaudeState state;
    state.init_request_id = core::new_uuid_v4();
    state.created_at = ClaudeState::Clock::now();
    return state;
}

}  // namespace

// The first turn is only routed here; its prompt is not written until the handshake sends it.
ClaudeConnection::ClaudeConnection(core::UniqueFd child_stdin, TurnHandle first_turn)
    : route_(new_turn_route(std::move(first_turn))), state_(initial_state()), stdin_(std::move(child_stdin)) {}

// --- writing to Claude Code (always under the state lock) ---

ClaudeConnection::Result ClaudeConnection::write_request(StateLock& state, const core::Json& message) {
    auto written = stdin_.write_json_line(message, kWriteTexts);
    // Once Claude Code is found gone, every later write fails, so the
    // connection can carry no further turn; a refused message alone changes nothing.
    if (!written && stdin_.broken()) state->failed = true;
    return written;
}

// The uuid is recorded only after a successful write, so a message that failed to go out counts
// neither toward the queue limit nor in needs_kill. Until a session id is known, an empty one is
// passed.
ClaudeConnection::Result ClaudeConnection::write_user_message(StateLock& state, std::string_view text) {
    core::Json message = claude_user_message(text, state->session_id.value_or(""));
    auto written = write_request(state, message);
    if (written) state->outstanding_messages.push_back(message["uuid"].get<std::string>());
    return written;
}

ClaudeConnection::Result ClaudeConnection::write_permission_answer(StateLock& state, const std::string& request_id,
                                                                   bool allow, const core::Json& input) {
    return write_request(state, claude_permission_answer(request_id, allow, input));
}

// --- output lines (always under the state lock) ---

void ClaudeConnection::emit(const core::Json& line) {
    // One recorder for the whole line: a line never straddles two turns' traces.
    emit_line(route_, line);
}

// Answers false when there is no current turn, so emit_capabilities then reports approvals as
// available.
bool ClaudeConnection::current_turn_is_plan_mode() {
    auto turn = current_turn(*route_.turn);
    return turn && claude_is_plan_mode(turn->request);
}

// `steer` is reported false although steer() exists: its input goes out as a further user message,
// queued beside the prompt, which is what `follow_up` stands for.
void ClaudeConnection::emit_capabilities() {
    emit(RuntimeCapabilities{.steer = false, .follow_up = true, .approvals = !current_turn_is_plan_mode()}.to_json());
}

// --- NativeConnection ---

ClaudeConnection::Result ClaudeConnection::send_prompt(TurnHandle turn) {
    auto state = state_.lock();
    if (!state) return core::refuse(kLockUnavailable);
    ClaudeState& s = **state;
    if (s.failed || !s.initialized) return core::refuse("Claude native connection is unavailable");
    if (running(s.outcome)) return core::refuse("Claude already has an active turn");
    // A turn that names no session is accepted on whatever session is live. One that names a
    // session is also refused while `session_id` is still unset, since an empty optional differs
    // from any value.
    const auto& wanted_session = turn->request.session_id;
    if (wanted_session && s.session_id != wanted_session) {
        return core::refuse("Claude live connection belongs to a different native session; this input was not sent");
    }
    // The old turn's messages must be cleared before write_user_message records the new prompt,
    // and the route must switch before emit_capabilities, or that line would go to the previous
    // turn.
    s.outcome = TurnStillRunning{};
    s.interrupt_requested = false;
    s.outstanding_messages.clear();
    s.pending_approvals.clear();
    route_to_turn(route_, turn);
    emit_capabilities();
    return write_user_message(*state, turn->request.prompt);
}

// The deadline has no timer of its own and is noticed only when somebody polls. Exactly 60 seconds
// still passes; anything longer fails both the connection and the waiting turn.
NativeTurnOutcome ClaudeConnection::poll_outcome_at(Clock::time_point now) {
    auto state = state_.lock();
    if (!state) return TurnStillRunning{};
    ClaudeState& s = **state;
    if (!s.initialized && running(s.outcome) && now - s.created_at > kClaudeInitializeLimit) {
        s.failed = true;
        s.outcome = TurnFailed{"Claude native initialization timed out; check executable and login"};
    }
    return s.outcome;
}

ClaudeConnection::Clock::time_point ClaudeConnection::created_at() {
    auto state = state_.lock();
    return state ? state.value()->created_at : Clock::time_point{};
}

// Acts once per turn: `interrupt_requested` stays set until send_prompt clears it, and meanwhile
// steer and respond_permission refuse. close() comes through here too.
void ClaudeConnection::interrupt() {
    auto state = state_.lock();
    if (!state) return;
    ClaudeState& s = **state;
    if (!running(s.outcome) || s.interrupt_requested) return;
    s.interrupt_requested = true;
    // The prompt with one follow-up makes 2, which takes this branch: nothing is written, and
    // `failed` with messages outstanding makes needs_kill true.
    if (s.outstanding_messages.size() > 1) {
        // Claude Code would go on with the queued follow-ups after an
        // interrupt; only ending the process stops them (needs_kill).
        s.failed = true;
        return;
    }
    // Open approvals are denied before the interrupt request goes out. The write results can be
    // dropped because write_request already records a broken pipe in `failed`.
    auto pending = std::exchange(s.pending_approvals, {});
    for (const auto& [request_id, approval] : pending) {
        (void)write_permission_answer(*state, request_id, /*allow=*/false, approval.input);
        emit(permission_cancelled_line(request_id));
    }
    (void)write_request(*state, claude_interrupt_request());
}

ClaudeConnection::Result ClaudeConnection::steer(std::string input) {
    auto state = state_.lock();
    if (!state) return core::refuse(kLockUnavailable);
    ClaudeState& s = **state;
    if (!s.initialized || s.failed || s.interrupt_requested || !running(s.outcome)) {
        return core::refuse("Claude has no active turn to queue input for");
    }
    // With 31 messages outstanding one more is taken, making 32; the next is refused until a
    // result shortens the queue.
    if (s.outstanding_messages.size() >= kClaudeMaxOutstandingMessages) return core::refuse("Claude queued-message limit reached");
    if (auto written = write_user_message(*state, input); !written) return written;
    emit(input_submitted_line());
    return {};
}

// No option at all means a denial: an empty `option_id` passes the check below and does not equal
// kAllowOnce.
ClaudeConnection::Result ClaudeConnection::respond_permission(std::string request_id,
                                                              std::optional<std::string> option_id) {
    if (option_id && *option_id != kAllowOnce && *option_id != kRejectOnce) {
        return core::refuse("Unknown Claude approval option");
    }
    auto state = state_.lock();
    if (!state) return core::refuse(kLockUnavailable);
    ClaudeState& s = **state;
    if (s.interrupt_requested || !running(s.outcome)) return core::refuse("This Claude turn is no longer active");
    const auto pending = s.pending_approvals.find(request_id);
    if (pending == s.pending_approvals.end()) return core::refuse("Claude approval expired or was already answered");
    const bool allow = option_id == kAllowOnce;
    // If the write fails, the approval stays pending and no answered line is emitted, so the
    // record matches what was sent.
    if (auto written = write_permission_answer(*state, request_id, allow, pending->second.input); !written) {
        return written;
    }
    // Erasing ends the use of `pending`, so it has to follow the write that reads its input.
    s.pending_approvals.erase(pending);
    emit(permission_answered_line(request_id, option_id));
    return {};
}

// An unavailable lock counts as failed here, while needs_kill answers false and poll_outcome_at
// reports a running turn.
bool ClaudeConnection::is_failed() {
    auto state = state_.lock();
    return !state || state.value()->failed;
}

// Needs both conditions: a start-up that timed out before its prompt was written has failed but
// has no message outstanding, so it answers false.
bool ClaudeConnection::needs_kill() {
    auto state = state_.lock();
    return state && state.value()->failed && !state.value()->outstanding_messages.empty();
}

}  // namespace veltrane::runtime::claude
