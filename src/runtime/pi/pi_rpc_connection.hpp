// One long-lived Pi process in RPC mode: the connection the run manager
// drives, its protocol state and its reader thread.
//
// Pi takes one command object per line on its input and answers with one
// event or response object per line on its output. Every operation, and
// the handling of each of Pi's lines, holds the state lock from start to
// end, writes to Pi included, so command lines never interleave and each
// line's effects are seen all at once. The only wait is `steer`, which
// waits for Pi's acknowledgement with the lock released.
//
// Lock order: the state lock, then the route's slot and the recorder's own
// locks (taken inside output lines).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>

#include "core/sync.hpp"
#include "core/unique_fd.hpp"
#include "runtime/native/agent_connection.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/pi/pi_rpc_state.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::pi {

inline constexpr AgentReaderRules kReaderRules{
    .messages =
        {
            .read_error = "Cannot read Pi RPC output",
            .end_of_stream = "Pi RPC connection closed",
            .line_too_long = "Pi RPC frame exceeds 4 MiB",
            .invalid_json = "Pi emitted invalid RPC JSON; check CLI and extensions",
        },
    .blank_lines = BlankLines::skip,
};

class PiRpcConnection final : public AgentConnection {
public:
    // Takes Pi's input pipe and the first turn; its prompt goes out once Pi
    // has reported its session.
    static std::shared_ptr<PiRpcConnection> create(core::UniqueFd pi_input, TurnHandle first_turn,
                                                   PiRpcTimings timings = {});

    PiRpcConnection(core::UniqueFd pi_input, TurnHandle first_turn, PiRpcTimings timings);

    [[nodiscard]] std::expected<void, std::string> send_prompt(TurnHandle turn) override;
    NativeTurnOutcome poll_outcome() override;
    void interrupt() override;
    [[nodiscard]] std::expected<void, std::string> steer(std::string input) override;
    [[nodiscard]] std::expected<void, std::string> respond_permission(std::string request_id,
                                                        std::optional<std::string> option_id) override;
    bool is_failed() override;
    bool needs_kill() override;
    void close() override { interrupt(); }
    bool terminate_after_close() override { return true; }
    // A stopped turn whose steering input Pi still queues, on a Pi that
    // could not clear it: a fresh Pi on the same session starts clean.
    bool wants_fresh_process() override;

    // The reader thread's side.
    // Asks Pi for its session state; the answer opens the conversation.
    [[nodiscard]] std::expected<void, std::string> begin_handshake() override;
    // Handles one value read from Pi; an error ends the reader.
    [[nodiscard]] std::expected<void, std::string> handle_message(const core::Json& value) override;
    void reader_ended(const std::string& reason) override { fail(reason); }
    // Marks the connection failed; the message becomes the turn's outcome
    // when the turn had none yet.
    void fail(const std::string& message);

    const TurnRoute& route() const { return route_; }

private:
    void break_connection(PiRpcState& state, std::string reason);
    PiRpcContext context_for(PiRpcState& state) { return {state, route_, state_changed_, timings_, timings_.now()}; }

    TurnRoute route_;
    PiRpcTimings timings_;
    core::PoisonableMutex<PiRpcState> state_;
    std::condition_variable state_changed_;
};

}  // namespace veltrane::runtime::pi
