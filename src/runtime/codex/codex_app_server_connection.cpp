/*
 * Runs a conversation with a Codex app server over JSON lines: it sends prompts, added input,
 * interrupts and approval answers, and hands incoming messages to the Codex message handler.
 * Callers and the reader share one locked state. Each operation takes that lock and then works
 * through a CodexSession, whose methods expect it to be held and never take it themselves. An
 * empty outcome means that a turn is active; a set one holds success or the error text. The failed
 * flag is kept apart from the state and bars further prompts.
 */
#include "runtime/codex/codex_app_server_connection.hpp"

#include "runtime/codex/codex_messages.hpp"
#include "runtime/codex/codex_request_params.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::codex {
namespace {

using core::Json;

// Used by the operations on a turn; the text below is for the handshake and for incoming messages.
constexpr std::string_view kStateUnavailable = "Codex state unavailable";
constexpr std::string_view kLockUnavailable = "Codex app-server lock unavailable";

Json text_input(std::string_view text) {
    return Json::array({Json{{"type", "text"}, {"text", text}, {"text_elements", Json::array()}}});
}

// Added input joins the running turn; approvals reach the page except in a
// restricted goal-assistant run.
Json capabilities_line(const StartRequest& request) {
    return RuntimeCapabilities{.steer = true, .follow_up = false, .approvals = !request.codex_streaming}.to_json();
}

}  // namespace

// ---- shared with the reader ------------------------------------------------

TurnHandle CodexSession::turn() const { return current_turn(*connection_.route_.turn); }

CodexResult CodexSession::write_message(const Json& message) {
    auto wrote = connection_.input_.write_json_line(
        message, {"Cannot write Codex app-server request", "Codex app-server input disconnected"});
    // Once the agent is found gone nothing more can be sent, so the
    // conversation cannot go on; a refused message alone changes nothing.
    if (!wrote && connection_.input_.broken()) connection_.failed_.store(true);
    return wrote;
}

// For the requests that move the conversation forward. Stage, time and id are recorded before the
// write, and the new time restarts the deadline that poll_outcome_at checks.
CodexResult CodexSession::send_request(CodexStage stage, std::string_view method, Json params) {
    state_.stage = stage;
    state_.stage_sent_at = CodexClock::now();
    const std::uint64_t id = state_.next_request_id++;
    state_.stage_request_id = id;
    return write_message(Json{{"id", id}, {"method", method}, {"params", std::move(params)}});
}

// For requests beside the main sequence, such as steer and interrupt. The stage and its deadline
// stay untouched, and the id is returned so that the caller can match the reply.
std::expected<std::uint64_t, std::string> CodexSession::send_control(std::string_view method, Json params) {
    const std::uint64_t id = state_.next_request_id++;
    auto wrote = write_message(Json{{"id", id}, {"method", method}, {"params", std::move(params)}});
    if (!wrote) return std::unexpected(wrote.error());
    return id;
}

void CodexSession::emit(const Json& line) { emit_line(connection_.route_, line); }

// Thread id and turn id must both be set, as they are used unchecked. The next request id is read
// before send_control takes it: if it is 7, then 7 is marked as settled and the request goes out
// as 7. Nothing may use up an id in between.
void CodexSession::send_interrupt() {
    state_.interrupt_deferred = false;
    // The id is settled before the write, so a reply is only checked for an error.
    state_.settled_request_ids.insert(state_.next_request_id);
    (void)send_control("turn/interrupt", Json{{"threadId", *state_.thread_id}, {"turnId", *state_.turn_id}});
}

CodexResult CodexSession::answer_approval(const CodexPendingApproval& approval, bool allowed) {
    Json result;
    // Permission requests are answered with the granted permissions, limited to this turn, and a
    // denial grants an empty object. The other approval methods take a plain accept or decline.
    if (approval.method == "item/permissions/requestApproval") {
        result = Json{{"permissions", allowed ? approval.requested_permissions : Json::object()}, {"scope", "turn"}};
    } else {
        result = Json{{"decision", allowed ? "accept" : "decline"}};
    }
    return write_message(Json{{"id", approval.rpc_id}, {"result", std::move(result)}});
}

void CodexSession::settle_pending_steers(const std::string& message) {
    for (auto& [id, ack] : state_.pending_steers) {
        // A result that has already arrived is kept. Entries stay in the map, because the waiting
        // steer call reads its own result and then removes the entry.
        if (!ack.result) ack.result = std::unexpected(message);
    }
    wake_steer_waiters();
}

void CodexSession::wake_steer_waiters() { connection_.steer_signal_.notify_all(); }

// The thread id must be known and a turn must be routed, since both are used unchecked.
void CodexSession::emit_thread_ready(const std::optional<Json>& ready_line) {
    emit(Json{{"type", "thread.started"}, {"thread_id", *state_.thread_id}});
    if (ready_line) emit(*ready_line);
    emit(capabilities_line(turn()->request));
}

// ---- the operations --------------------------------------------------------

CodexAppServerConnection::CodexAppServerConnection(core::UniqueFd stdin_fd, TurnHandle first_turn)
    : route_(new_turn_route(std::move(first_turn))), input_(std::move(stdin_fd)) {
    // The deadline is measured from this time, so it needs a real value even before the handshake
    // has sent its first request.
    auto state = state_.lock();
    (*state)->stage_sent_at = CodexClock::now();
}

// Starts a further turn on the live thread. All checks come before the first change, so a refused
// prompt leaves the previous turn's state as it was.
CodexResult CodexAppServerConnection::send_prompt(TurnHandle turn) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected(std::string(kStateUnavailable));
    CodexAppServerState& state = **guard;
    if (failed_.load()) return std::unexpected("Codex connection disconnected; this turn was not replayed");
    // An outcome must be present, since an empty one means that the last turn has not ended.
    if (!state.outcome) return std::unexpected("Codex already has an active turn");
    if (!state.thread_id) return std::unexpected("Codex native thread is unavailable");
    const auto& session_id = turn->request.session_id;
    if (session_id && *session_id != *state.thread_id) {
        return std::unexpected("Requested Codex thread differs from the live connection");
    }

    // The route is switched first, so the lines emitted below go to the new turn and not to the
    // finished one.
    route_to_turn(route_, turn);
    state.turn_id.reset();
    state.agent_message_texts.clear();
    state.pending_approvals.clear();
    // From here the turn counts as active again, and with the turn id cleared above, the start
    // deadline applies to it.
    state.outcome.reset();
    state.interrupt_requested = false;
    state.interrupt_deferred = false;

    CodexSession session(*this, state);
    // Works on a copy, so the stored line keeps its own source and only the one emitted now says
    // that the connection was already live.
    std::optional<Json> ready_line = state.thread_ready_line;
    if (ready_line) (*ready_line)["source"] = "liveConnection";
    session.emit_thread_ready(ready_line);
    return session.send_request(CodexStage::turn, "turn/start",
                                codex_turn_start_params(turn->request, *state.thread_id, state.server_sandbox));
}

NativeTurnOutcome CodexAppServerConnection::poll_outcome_at(CodexClock::time_point now) {
    auto guard = state_.lock();
    // An unavailable lock is reported as still running, because no outcome can be read in that
    // case.
    if (!guard) return TurnStillRunning{};
    CodexAppServerState& state = **guard;
    if (state.outcome) {
        if (state.outcome->has_value()) return TurnCompleted{};
        return TurnFailed{state.outcome->error()};
    }
    // Once Codex has named the turn, no time limit applies here; the deadline covers only the
    // stages up to that point.
    if (state.turn_id) return TurnStillRunning{};
    // The time counts from the last stage request, so each stage gets the full span for itself.
    // Running out also sets the failed flag, which makes send_prompt refuse any later turn.
    if (now - state.stage_sent_at > kCodexStageDeadline) {
        failed_.store(true);
        std::string text = "Codex app-server initialization timed out; check the executable, login and model configuration";
        state.outcome = std::unexpected(text);
        return TurnFailed{std::move(text)};
    }
    return TurnStillRunning{};
}

void CodexAppServerConnection::interrupt() {
    auto guard = state_.lock();
    if (!guard) return;
    CodexAppServerState& state = **guard;
    // Does nothing on a second call or after the turn has ended, so an interrupt is sent at most
    // once per turn from here.
    if (state.interrupt_requested || state.outcome) return;
    state.interrupt_requested = true;

    CodexSession session(*this, state);
    // Callers waiting in steer get this error now instead of sitting out their deadline.
    session.settle_pending_steers("Codex turn was interrupted before additional input was acknowledged");
    // Open approvals are declined before the interrupt goes out, so Codex is not left waiting for
    // an answer. Write errors are ignored, as the stop goes ahead anyway.
    for (const auto& [request_id, approval] : state.pending_approvals) {
        (void)session.answer_approval(approval, /*allowed=*/false);
    }
    state.pending_approvals.clear();

    if (state.thread_id && state.turn_id) {
        session.send_interrupt();
    } else if (state.stage == CodexStage::turn) {
        // turn/start is out but its turn id has not come back: the stop is
        // sent as soon as the turn is known instead of being lost.
        state.interrupt_deferred = true;
    }
}

CodexResult CodexAppServerConnection::steer(std::string text) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected(std::string(kStateUnavailable));
    CodexAppServerState& state = **guard;
    if (state.outcome || state.interrupt_requested) return std::unexpected("Codex turn is no longer active");
    if (state.pending_steers.size() >= kMaxPendingCodexSteers) {
        return std::unexpected("Too many pending Codex input requests");
    }
    if (!state.thread_id) return std::unexpected("Codex thread is not ready");
    // The turn id is needed because the request names the turn it expects to be running.
    if (!state.turn_id) return std::unexpected("Codex turn is not ready");

    // This must be the id that send_control will take, as the reply is matched by it. The lock is
    // held across both steps, so no other request can claim it.
    const std::uint64_t id = state.next_request_id;
    state.pending_steers.emplace(id, CodexSteerAck{*state.turn_id, text, std::nullopt});
    CodexSession session(*this, state);
    auto sent = session.send_control(
        "turn/steer", Json{{"threadId", *state.thread_id}, {"expectedTurnId", *state.turn_id}, {"input", text_input(text)}});
    // The entry is removed again after a failed write; otherwise it would keep counting towards
    // the limit above.
    if (!sent) {
        state.pending_steers.erase(id);
        return std::unexpected(sent.error());
    }

    const auto deadline = CodexClock::now() + kCodexSteerDeadline;
    while (true) {
        // The entry is looked up afresh on each pass, because the map may have changed while the
        // wait had released the lock.
        auto entry = state.pending_steers.find(id);
        // The result is tested before the deadline, so an acknowledgement that arrives just in
        // time still counts.
        if (entry != state.pending_steers.end() && entry->second.result) {
            CodexResult result = std::move(*entry->second.result);
            state.pending_steers.erase(entry);
            state.settled_request_ids.insert(id);
            return result;
        }
        // The id is marked as settled although no reply came, so a late one is not taken for the
        // answer to something else.
        if (CodexClock::now() >= deadline) {
            state.pending_steers.erase(id);
            state.settled_request_ids.insert(id);
            return std::unexpected(
                "Codex did not acknowledge the additional message within 5 seconds. The input was retained without "
                "automatic resend.");
        }
        // Waiting releases the state lock, which lets the reader record the acknowledgement. Early
        // or unrelated wakeups are harmless because the loop checks again and the deadline is a
        // fixed point in time.
        steer_signal_.wait_until(guard->native(), deadline);
        if (state_.is_poisoned()) return std::unexpected("Codex input acknowledgement unavailable");
    }
}

CodexResult CodexAppServerConnection::respond_permission(std::string request_id,
                                                         std::optional<std::string> option_id) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected(std::string(kStateUnavailable));
    CodexAppServerState& state = **guard;
    if (state.outcome || state.interrupt_requested) return std::unexpected("Codex approval expired");
    const auto pending = state.pending_approvals.find(request_id);
    if (pending == state.pending_approvals.end()) return std::unexpected("Codex approval expired or already answered");

    // Leaving out the option counts as declining. "accept" allows, "decline" denies, and any other
    // text is refused with the approval still pending.
    bool allowed = false;
    if (option_id == "accept") {
        allowed = true;
    } else if (option_id && option_id != "decline") {
        return std::unexpected("Permission option does not belong to this request");
    }
    const CodexPendingApproval& approval = pending->second;
    // Allowing sends the requested permissions back as the grant, so they have to be an object.
    // Denying works without them.
    if (allowed && approval.method == "item/permissions/requestApproval" && !approval.requested_permissions.is_object()) {
        return std::unexpected("Codex permission request did not contain a valid permission profile");
    }

    CodexSession session(*this, state);
    // The entry is erased only after the answer is written, so a failed write leaves it pending.
    // The approval is a reference into the map and would dangle if the erase came first.
    if (auto answered = session.answer_approval(approval, allowed); !answered) return answered;
    state.pending_approvals.erase(pending);
    session.emit(permission_answered_line(request_id, option_id));
    return {};
}

// Sends the first request of the conversation; the messages that follow arrive through
// handle_message.
CodexResult CodexAppServerConnection::begin_handshake() {
    auto guard = state_.lock();
    if (!guard) return std::unexpected(std::string(kLockUnavailable));
    return CodexSession(*this, **guard).send_request(CodexStage::initialize, "initialize", codex_initialize_params());
}

CodexResult CodexAppServerConnection::handle_message(const Json& message) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected(std::string(kLockUnavailable));
    // The session only borrows the locked state, so the lock stays held until the message has been
    // handled completely.
    CodexSession session(*this, **guard);
    return codex_handle_message(session, message);
}

void CodexAppServerConnection::fail(const std::string& message) {
    // Set before locking, so later prompts are refused even if the state cannot be locked.
    failed_.store(true);
    auto guard = state_.lock();
    if (!guard) return;
    CodexAppServerState& state = **guard;
    CodexSession(*this, state).settle_pending_steers(message);
    // An outcome that was already recorded is kept; the error only ends a turn that is still
    // active.
    if (!state.outcome) state.outcome = std::unexpected(message);
}

}  // namespace veltrane::runtime::codex
