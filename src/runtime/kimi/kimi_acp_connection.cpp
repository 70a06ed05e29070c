// The nine operations through which the run manager drives a Kimi
// connection, and what they share with the reader thread.
#include "runtime/kimi/kimi_acp_connection.hpp"

#include "runtime/kimi/kimi_permission_profile.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::kimi {
namespace {

// Approval is automatic unless the runtime's Kimi profile asks otherwise.
bool approves_automatically(const RuntimeConfig& runtime) {
    const KimiPermissions* profile = permission_profile<KimiPermissions>(runtime);
    return profile == nullptr || profile->mode == "auto";
}

}  // namespace

// The setup clock starts here, before a request has been sent, so poll_outcome can also time out a
// handshake that never gets going.
KimiAcpConnection::KimiAcpConnection(core::UniqueFd child_stdin, TurnHandle first_turn,
                                     std::filesystem::path data_dir, Now now)
    : route_(new_turn_route(first_turn)),
      data_dir_(std::move(data_dir)),
      now_(std::move(now)),
      input_(std::move(child_stdin)) {
    auto state = state_.lock();  // nobody else holds the connection yet
    (*state)->stage_sent_at = now_();
    (*state)->session_approved = approves_automatically(first_turn->request.runtime);
}

TurnHandle KimiAcpConnection::routed_turn() const { return current_turn(*route_.turn); }

void KimiAcpConnection::emit(const core::Json& line) const { emit_line(route_, line); }

// The failure flag is raised before the lock is taken, so is_failed reports it without waiting. An
// outcome already present is kept: a turn that completed before the stream ended still counts as
// completed.
void KimiAcpConnection::reader_ended(const std::string& message) {
    failed_.store(true);
    if (auto state = state_.lock(); state && !(*state)->outcome) (*state)->outcome = std::unexpected(message);
}

std::expected<void, std::string> KimiAcpConnection::write(const core::Json& message) {
    return input_.write_json_line(message, {"Cannot write Kimi ACP request", "Kimi ACP input disconnected"});
}

// The stage, its start time and the request id are updated in the state before the write, so they
// have advanced even if the write fails.
std::expected<void, std::string> KimiAcpConnection::send_request(KimiAcpState& state, KimiStage stage,
                                                                 std::string_view method, core::Json params) {
    return write(kimi_stage_request(state, stage, method, std::move(params), now_()));
}

void KimiAcpConnection::emit_session_lines(const KimiAcpState& state, bool resumed) const {
    emit({{"type", "kimi.session"}, {"sessionId", state.session_id.value_or("")}, {"resumed", resumed}});
    emit(RuntimeCapabilities{.steer = false, .follow_up = false, .approvals = true}.to_json());
}

// Every refusal comes before the first change, so a refused turn leaves the route and the state
// untouched. An empty outcome means a turn is still in progress, which includes the setup stages;
// a new prompt is accepted only once the previous turn has its outcome.
std::expected<void, std::string> KimiAcpConnection::send_prompt(TurnHandle turn) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected("Kimi state unavailable");
    KimiAcpState& state = **guard;
    if (failed_.load()) return std::unexpected("Kimi connection disconnected; turn was not replayed");
    if (!state.outcome) return std::unexpected("Kimi already has an active prompt");
    if (!state.session_id) return std::unexpected("Kimi session unavailable");
    const auto& requested = turn->request.session_id;
    if (requested && *requested != *state.session_id) {
        return std::unexpected("Requested Kimi session differs from the live connection");
    }
    // The route changes first so that the session lines below go to the new turn and not to the
    // finished one.
    route_to_turn(route_, std::move(turn));
    state.outcome.reset();
    state.cancel_requested = false;
    state.pending_permissions.clear();
    emit_session_lines(state, /*resumed=*/true);
    return send_prompt_request(state);
}

// Reading the outcome does not consume it: repeated polls give the same answer until send_prompt
// clears it.
NativeTurnOutcome KimiAcpConnection::poll_outcome() {
    auto guard = state_.lock();
    if (!guard) return TurnStillRunning{};
    KimiAcpState& state = **guard;
    // The limit holds for each setup stage, not their sum, because every stage request restarts
    // the clock: two stages of 20 seconds each pass, one of 31 seconds fails. A running prompt has
    // no limit here.
    if (!state.outcome && state.stage != KimiStage::prompt && now_() - state.stage_sent_at > kKimiSetupStageLimit) {
        failed_.store(true);
        state.outcome =
            std::unexpected("Kimi ACP initialization timed out; check the executable, login and model configuration");
    }
    if (!state.outcome) return TurnStillRunning{};
    if (*state.outcome) return TurnCompleted{};
    return TurnFailed{state.outcome->error()};
}

// Only asks the agent to stop. The outcome stays empty, so poll_outcome reports the turn as
// running until an outcome is recorded. A second call, or one after the outcome, does nothing.
void KimiAcpConnection::interrupt() {
    auto guard = state_.lock();
    if (!guard) return;
    KimiAcpState& state = **guard;
    if (state.cancel_requested || state.outcome) return;
    state.cancel_requested = true;
    // Withdrawn without a resolution line: the turn is ending anyway.
    for (const auto& pending : state.pending_permissions) {
        (void)write(kimi_permission_answer(pending.rpc_id, std::nullopt));
    }
    state.pending_permissions.clear();
    // Without a session there is nothing to name in the cancel, so only the flag records the
    // request. The message has no id, which makes it a JSON-RPC notification that gets no
    // response.
    if (state.session_id) {
        (void)write({{"jsonrpc", "2.0"}, {"method", "session/cancel"}, {"params", {{"sessionId", *state.session_id}}}});
    }
}

std::expected<void, std::string> KimiAcpConnection::steer(std::string) {
    return std::unexpected("Kimi ACP v1 does not support appending input to an active prompt; stop or wait for this turn");
}

void KimiAcpConnection::close() {
    // Called before the lock is taken below, since interrupt takes the same lock itself.
    interrupt();
    auto guard = state_.lock();
    if (!guard) return;
    KimiAcpState& state = **guard;
    // The session is closed politely only when the connection is idle, healthy and supports it,
    // and only once. After interrupting a turn still in progress no close request goes out, and
    // terminate_after_close returns true at once.
    if (!state.outcome || !state.close_supported || state.close_request_id || failed_.load()) return;
    const std::uint64_t id = state.next_request_id++;
    state.close_request_id = id;
    const core::Json session = state.session_id ? core::Json(*state.session_id) : core::Json(nullptr);
    const core::Json request{{"jsonrpc", "2.0"}, {"id", id}, {"method", "session/close"}, {"params", {{"sessionId", session}}}};
    // A request that was never written gets no response, so it is settled here; otherwise
    // terminate_after_close would keep returning false.
    if (!write(request)) state.close_settled = true;
}

bool KimiAcpConnection::terminate_after_close() {
    auto guard = state_.lock();
    if (!guard || !(*guard)->close_request_id) return true;
    return (*guard)->close_settled;
}

}  // namespace veltrane::runtime::kimi
