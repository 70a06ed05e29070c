// The long-lived Claude Code process of one conversation, spoken to in
// stream-json over its standard input and output.
//
// The run manager drives the connection through the NativeConnection
// operations; the reader thread (claude_reader.cpp) performs the initialize
// handshake, sends the first prompt and handles everything Claude Code
// sends. Both sides serialise on one state lock, and every write to Claude
// Code and every output line of the connection happens while it is held, so
// messages and lines never interleave.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/sync.hpp"
#include "core/unique_fd.hpp"
#include "runtime/native/agent_input.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/native/agent_connection.hpp"

namespace veltrane::runtime::claude {

inline constexpr std::chrono::seconds kClaudeInitializeLimit{60};
inline constexpr std::size_t kClaudeMaxPendingApprovals = 128;
// The prompt counts: at most 31 follow-ups wait at once.
inline constexpr std::size_t kClaudeMaxOutstandingMessages = 32;

// A tool permission request shown to the user; its input goes back as
// `updatedInput` when the user allows the tool.
struct ClaudePendingApproval {
    std::string request_id;
    core::Json input;
};

struct ClaudeState {
    using Clock = std::chrono::steady_clock;

    std::string init_request_id;
    std::optional<std::string> session_id;
    NativeTurnOutcome outcome;  // TurnStillRunning while the turn (or the start-up) runs
    Clock::time_point created_at;
    std::map<std::string, ClaudePendingApproval> pending_approvals;
    // The `uuid`s of this turn's user messages whose result has not come yet,
    // oldest first; their number is what the limits count.
    std::deque<std::string> outstanding_messages;
    bool initialized = false;
    bool interrupt_requested = false;
    bool failed = false;
};

inline constexpr AgentReaderRules kReaderRules{
    .messages =
        {
            .read_error = "Cannot read Claude native output",
            .end_of_stream = "Claude native connection closed",
            .line_too_long = "Claude native frame exceeds 4 MiB",
            .invalid_json = "Claude emitted invalid streaming-input JSON; check CLI compatibility",
        },
    .blank_lines = BlankLines::skip,
};

class ClaudeConnection final : public AgentConnection {
public:
    using Clock = ClaudeState::Clock;
    using StateLock = core::PoisonableMutex<ClaudeState>::Guard;
    using Result = std::expected<void, std::string>;

    // `child_stdin` is the non-blocking write end of the child's standard
    // input; the handshake sends the prompt of `first_turn`.
    ClaudeConnection(core::UniqueFd child_stdin, TurnHandle first_turn);

    [[nodiscard]] Result send_prompt(TurnHandle turn) override;
    NativeTurnOutcome poll_outcome() override { return poll_outcome_at(Clock::now()); }
    void interrupt() override;
    [[nodiscard]] Result steer(std::string input) override;
    [[nodiscard]] Result respond_permission(std::string request_id, std::optional<std::string> option_id) override;
    bool is_failed() override;
    bool needs_kill() override;
    void close() override { interrupt(); }
    bool terminate_after_close() override { return true; }

    // The current turn is still running (or the connection still starting).
    static bool running(const NativeTurnOutcome& outcome) { return std::holds_alternative<TurnStillRunning>(outcome); }

    // poll_outcome as seen at `now`: the seam through which the
    // initialization deadline is tested without waiting for it.
    NativeTurnOutcome poll_outcome_at(Clock::time_point now);
    Clock::time_point created_at();

    // --- for the reader thread (claude_reader.cpp) ---

    // Writes the initialize request; an error text ends the reader.
    [[nodiscard]] Result begin_handshake() override;
    // Handles one message from Claude Code; an error text ends the reader.
    [[nodiscard]] Result handle_message(const core::Json& message) override;
    // Fails the connection and, while a turn waits, the turn with `text`.
    void reader_ended(const std::string& text) override;

private:
    [[nodiscard]] Result handle_control_request(StateLock& state, const core::Json& message);
    [[nodiscard]] Result handle_control_response(StateLock& state, const core::Json& message);
    void handle_cancel_request(StateLock& state, const core::Json& message);
    [[nodiscard]] Result handle_other_message(StateLock& state, const core::Json& message);
    [[nodiscard]] Result handle_result(StateLock& state, const core::Json& message);
    void settle_answered_messages(StateLock& state, const core::Json& result);

    [[nodiscard]] Result write_request(StateLock& state, const core::Json& message);
    [[nodiscard]] Result write_user_message(StateLock& state, std::string_view text);
    [[nodiscard]] Result write_permission_answer(StateLock& state, const std::string& request_id, bool allow,
                                            const core::Json& input);
    void emit(const core::Json& line);
    void emit_capabilities();
    bool current_turn_is_plan_mode();

    TurnRoute route_;
    core::PoisonableMutex<ClaudeState> state_;
    AgentInput stdin_;  // written only while the state lock is held
};

}  // namespace veltrane::runtime::claude
