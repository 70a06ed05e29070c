/*
 * Drives one Pi process through successive turns. One lock guards the state shared by the reader's
 * messages, the manager's calls and waiting steer calls; a condition variable wakes the latter
 * when something changes. Startup must be done before send_prompt accepts a turn, and each new
 * turn resets the per-turn state and raises a generation number. Deadlines have no timer of their
 * own: poll_outcome checks startup and idle limits, and steer checks its own, so the manager has
 * to keep polling.
 */
#include "runtime/pi/pi_rpc_connection.hpp"

#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/pi/pi_rpc_io.hpp"
#include "runtime/pi/pi_rpc_messages.hpp"

namespace veltrane::runtime::pi {

namespace {

using Result = std::expected<void, std::string>;

[[nodiscard]] Result refuse(std::string_view text) { return std::unexpected(std::string(text)); }

constexpr std::string_view kLockUnavailable = "Pi RPC lock unavailable";
constexpr std::string_view kSteerNotConfirmed =
    "Pi additional input was not confirmed before the connection stopped or changed";

}  // namespace

std::shared_ptr<PiRpcConnection> PiRpcConnection::create(core::UniqueFd pi_input, TurnHandle first_turn,
                                                          PiRpcTimings timings) {
    return std::make_shared<PiRpcConnection>(std::move(pi_input), std::move(first_turn), std::move(timings));
}

// The state's creation time comes from the timings_ member, since the parameter has been moved
// from by then; timings_ must therefore be declared before state_ in the class.
PiRpcConnection::PiRpcConnection(core::UniqueFd pi_input, TurnHandle first_turn, PiRpcTimings timings)
    : route_(new_turn_route(std::move(first_turn))),
      timings_(std::move(timings)),
      state_(PiRpcState(std::move(pi_input), timings_.now())) {}

// Pi stopped answering in time: the child is killed rather than closed.
void PiRpcConnection::break_connection(PiRpcState& state, std::string reason) {
    state.failed = true;
    // This flag is what needs_kill() reports; fail() and the startup timeout set only `failed`.
    state.protocol_broken = true;
    state.outcome = TurnFailed{std::move(reason)};
    state_changed_.notify_all();
}

Result PiRpcConnection::send_prompt(TurnHandle turn) {
    auto guard = state_.lock();
    if (!guard) return refuse(kLockUnavailable);
    PiRpcState& state = **guard;
    if (state.failed || !state.startup_done) return refuse("Pi RPC connection is unavailable");
    if (state.turn_running()) return refuse("Pi already has an active run");
    const StartRequest& request = turn->request;
    // A request without a session id accepts whatever session is live. One with an id needs an
    // exact match, so a connection whose session is still unknown refuses it.
    if (request.session_id && state.session_id != request.session_id) {
        return refuse("Pi live connection belongs to a different native session; this input was not sent");
    }

    // Clears what the previous turn left behind before the prompt goes out, all under one hold of
    // the lock, so no message of the new turn can be handled against old state.
    state.outcome = TurnStillRunning{};
    state.agent_started = false;
    state.aborted = false;
    state.last_stop_reason.reset();
    state.state_query_in_flight = false;
    state.idle_check_started_at.reset();
    state.next_state_query_at.reset();
    state.pending_confirmations.clear();
    state.input_queued = false;
    state.queue_clear_refused = false;
    state.retrying = false;
    // A steer call still waiting from an earlier turn sees the changed number once woken and gives
    // up, rather than taking the new turn for its own.
    ++state.turn_generation;
    state_changed_.notify_all();

    // Re-pointed before anything is emitted or sent, so the lines below and Pi's replies reach the
    // new turn's recorder.
    route_to_turn(route_, turn);
    pi_emit_capabilities(route_);
    if (state.session_id) pi_emit_session(route_, *state.session_id, request.directory);
    auto sent = pi_send_command(state, "prompt", {{"message", request.prompt}});
    if (!sent) return std::unexpected(sent.error());
    return {};
}

NativeTurnOutcome PiRpcConnection::poll_outcome() {
    auto guard = state_.lock();
    // An unavailable lock reads as still running here; is_failed() is the call that reports it as
    // a failure.
    if (!guard) return TurnStillRunning{};
    PiRpcState& state = **guard;
    const auto now = timings_.now();
    // The startup limit counts from the connection's construction, not from the first poll.
    if (!state.startup_done && state.turn_running() && now - state.created_at > timings_.startup_limit) {
        state.failed = true;
        state.outcome = TurnFailed{"Pi RPC initialization timed out; check executable and extensions"};
        state_changed_.notify_all();
    }
    if (state.turn_running()) {
        // The idle limit is tested before a further query is considered: once it has passed,
        // asking Pi again is pointless.
        if (state.idle_check_started_at && now - *state.idle_check_started_at > timings_.idle_limit) {
            break_connection(state,
                             "Pi RPC could not confirm the native run became idle within 120 seconds; partial output "
                             "and session history were retained");
        } else if (!state.state_query_in_flight && state.next_state_query_at && now >= *state.next_state_query_at) {
            // Both fields change before the send, so later polls do not issue a second query while
            // this one is unanswered.
            state.next_state_query_at.reset();
            state.state_query_in_flight = true;
            if (auto sent = pi_send_command(state, "get_state"); !sent) {
                state.failed = true;
                state.outcome = TurnFailed{sent.error()};
                state_changed_.notify_all();
            }
        }
    }
    // A failed or interrupted turn skips the wait for acknowledgements, because steer calls give
    // up by themselves in those cases.
    if (state.failed || state.aborted) return state.outcome;
    // A turn is never reported finished while a steer call waits for its acknowledgement.
    for (const auto& [id, ack] : state.steer_acks) {
        if (ack.status == PiSteerAck::Status::pending) return TurnStillRunning{};
    }
    return state.outcome;
}

void PiRpcConnection::interrupt() {
    auto guard = state_.lock();
    if (!guard) return;
    PiRpcState& state = **guard;
    // Makes repeated interrupts harmless: the second call finds `aborted` set and sends nothing.
    if (!state.turn_running() || state.aborted) return;
    // Leaves the outcome alone, so the turn still counts as running until a later message or
    // failure ends it.
    state.aborted = true;
    state_changed_.notify_all();
    // Empties the map in one step, so each open dialog is cancelled once and none remains to be
    // answered.
    auto dialogs = std::exchange(state.pending_confirmations, {});
    for (const auto& [id, dialog] : dialogs) {
        (void)pi_write_dialog_cancel(state, id);
        emit_line(route_, permission_cancelled_line(id));
    }
    (void)pi_send_command(state, "clear_queue");
    (void)pi_send_command(state, "abort");
}

// Sends the input, then sleeps until the reader records Pi's answer for this command id, the turn
// ends or changes, or the deadline passes.
Result PiRpcConnection::steer(std::string input) {
    auto guard = state_.lock();
    if (!guard) return refuse(kLockUnavailable);
    PiRpcState& state = **guard;
    if (!state.startup_done || state.failed || state.aborted || !state.turn_running()) {
        return refuse("Pi has no active run to steer");
    }
    const std::uint64_t generation = state.turn_generation;
    auto sent = pi_send_command(state, "steer", {{"message", std::move(input)}});
    if (!sent) return std::unexpected(sent.error());
    const std::string id = *sent;
    // Registered under the same hold of the lock as the send. The reader needs that lock to handle
    // a message, so the answer cannot arrive before its slot exists.
    state.steer_acks[id] = PiSteerAck{};
    const auto deadline = timings_.now() + timings_.steer_ack_limit;
    for (;;) {
        // Comes before the look at the slot, so an acknowledgement that arrives together with an
        // interrupt still counts as unconfirmed.
        if (state.failed || state.aborted || state.turn_generation != generation) {
            state.steer_acks.erase(id);
            return refuse(kSteerNotConfirmed);
        }
        if (auto slot = state.steer_acks.find(id);
            slot != state.steer_acks.end() && slot->second.status != PiSteerAck::Status::pending) {
            // Moved out before the erase, which destroys the slot and its rejection text.
            const PiSteerAck ack = std::move(slot->second);
            state.steer_acks.erase(slot);
            if (ack.status == PiSteerAck::Status::accepted) return {};
            return std::unexpected(ack.rejection);
        }
        const auto now = timings_.now();
        if (now >= deadline) {
            state.steer_acks.erase(id);
            break_connection(state,
                             "Pi did not acknowledge additional input within 5 seconds; its connection was closed "
                             "without replaying that input");
            return refuse("Pi did not confirm acceptance of additional input; the connection was closed and the text "
                          "was retained");
        }
        // Releases the lock while asleep so that the reader can deliver the answer. Wakes may
        // concern other changes, so the loop tests everything again and waits only for the rest:
        // with a 5 s limit, a wake after 3 s leaves 2 s.
        state_changed_.wait_for(guard->native(), deadline - now);
        // Another thread may have poisoned the lock during the wait; the state is then not read
        // again.
        if (state_.is_poisoned()) return refuse("Pi acknowledgement lock unavailable");
    }
}

Result PiRpcConnection::respond_permission(std::string request_id, std::optional<std::string> option_id) {
    // A missing option passes this test and is sent below as "confirmed": false, since an empty
    // optional does not equal kAllowOnce.
    if (option_id && *option_id != kAllowOnce && *option_id != kRejectOnce) {
        return refuse("Unknown Pi confirmation option");
    }
    auto guard = state_.lock();
    if (!guard) return refuse(kLockUnavailable);
    PiRpcState& state = **guard;
    if (state.aborted || !state.turn_running()) return refuse("This Pi run is no longer active");
    const auto pending = state.pending_confirmations.find(request_id);
    if (pending == state.pending_confirmations.end()) return refuse("Pi confirmation expired or was already answered");
    const core::Json answer{{"type", "extension_ui_response"},
                            {"id", request_id},
                            {"confirmed", option_id == kAllowOnce}};
    // The confirmation is erased only after the write succeeds, so a failed write leaves it
    // pending and emits no resolution.
    if (auto written = pi_write_request(state, answer); !written) return written;
    state.pending_confirmations.erase(pending);
    emit_line(route_, permission_answered_line(request_id, option_id));
    return {};
}

bool PiRpcConnection::is_failed() {
    auto guard = state_.lock();
    // An unavailable lock counts as failed, which keeps further turns off the connection.
    return !guard || (*guard)->failed;
}

bool PiRpcConnection::wants_fresh_process() {
    auto guard = state_.lock();
    if (!guard) return false;
    const PiRpcState& state = **guard;
    // All four must hold: the interrupted turn has ended, input was queued, and Pi refused to
    // clear it. That input could otherwise run into the next turn.
    return !state.turn_running() && state.aborted && state.input_queued && state.queue_clear_refused;
}

bool PiRpcConnection::needs_kill() {
    auto guard = state_.lock();
    return guard && (*guard)->protocol_broken;
}

// Only sends the state query; the reply comes back through handle_message().
Result PiRpcConnection::begin_handshake() {
    auto guard = state_.lock();
    if (!guard) return refuse(kLockUnavailable);
    auto sent = pi_send_command(**guard, "get_state");
    if (!sent) return std::unexpected(sent.error());
    return {};
}

Result PiRpcConnection::handle_message(const core::Json& value) {
    auto guard = state_.lock();
    if (!guard) return refuse(kLockUnavailable);
    // The context works on the guarded state, and the lock stays held until the message is fully
    // handled.
    PiRpcContext context = context_for(**guard);
    return pi_handle_message(context, value);
}

void PiRpcConnection::fail(const std::string& message) {
    auto guard = state_.lock();
    if (!guard) return;
    PiRpcState& state = **guard;
    // Set even between turns, so that the next send_prompt() is refused.
    state.failed = true;
    // A turn that has already ended keeps its outcome when the connection closes later.
    if (state.turn_running()) state.outcome = TurnFailed{message};
    state_changed_.notify_all();
}

}  // namespace veltrane::runtime::pi
