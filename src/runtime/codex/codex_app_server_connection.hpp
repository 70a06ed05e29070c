// One long-lived Codex app-server child per conversation (also TraeX's).
//
// The client speaks JSON-RPC-style lines without a `jsonrpc` member: one
// compact object per line on the child's standard input, answers and
// notifications on its standard output. The reader thread
// (start_agent_reader) performs the handshake, starts the thread and the first
// turn, and handles everything the app server sends (codex_messages.hpp);
// the operations below are what the run manager calls.
//
// Locking: one mutex guards the protocol state and every write to the
// child's input, so messages never interleave. Lines are emitted while it
// is held (the turn slot's lock and the recorder's own locks come
// after it). `steer` is the only operation that waits, on `steer_signal`
// with the state lock released.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/sync.hpp"
#include "core/unique_fd.hpp"
#include "runtime/native/agent_input.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/native/agent_connection.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::codex {

using CodexClock = std::chrono::steady_clock;
using CodexResult = std::expected<void, std::string>;

// Which lifecycle request was sent last.
enum class CodexStage { initialize = 1, thread = 2, turn = 3 };

// An approval request shown to the user and not yet answered.
struct CodexPendingApproval {
    std::string method;
    core::Json rpc_id;                 // the request's id, returned unchanged in the answer
    core::Json requested_permissions;  // params.permissions, null when absent
};

// A turn/steer whose acknowledgement is awaited; `result` is empty while pending.
struct CodexSteerAck {
    std::string expected_turn_id;
    std::string text;
    std::optional<CodexResult> result;
};

struct CodexAppServerState {
    CodexStage stage = CodexStage::initialize;
    std::uint64_t stage_request_id = 0;
    std::uint64_t next_request_id = 1;
    CodexClock::time_point stage_sent_at;
    std::optional<std::string> thread_id;
    std::optional<std::string> turn_id;
    std::optional<CodexResult> outcome;  // empty while a turn (or the startup) is under way
    bool interrupt_requested = false;
    // A stop that came before the turn id was known, to be sent once it is.
    bool interrupt_deferred = false;
    std::optional<core::Json> thread_ready_line;
    std::optional<core::Json> server_sandbox;
    std::map<std::string, CodexPendingApproval> pending_approvals;
    std::map<std::uint64_t, CodexSteerAck> pending_steers;
    std::set<std::uint64_t> settled_request_ids;
    std::set<std::string> completed_turn_ids;
    std::map<std::string, std::string> agent_message_texts;
};

inline constexpr std::size_t kMaxPendingCodexApprovals = 16;
inline constexpr std::size_t kMaxPendingCodexSteers = 32;
inline constexpr auto kCodexStageDeadline = std::chrono::seconds(30);
inline constexpr auto kCodexSteerDeadline = std::chrono::seconds(5);

inline constexpr AgentReaderRules kReaderRules{
    .messages =
        {
            .read_error = "Cannot read Codex app-server output",
            .end_of_stream = "Codex app-server disconnected before completing the turn",
            .line_too_long = "Codex app-server frame exceeds the 4 MiB limit",
            .invalid_json = "Codex emitted invalid app-server JSON; update Codex to a compatible app-server version",
        },
    .blank_lines = BlankLines::parse,
};

class CodexAppServerConnection final : public AgentConnection {
public:
    // `stdin_fd` is the child's standard input (non-blocking, as
    // ChildProcess gives it); the handshake starts `first_turn`.
    CodexAppServerConnection(core::UniqueFd stdin_fd, TurnHandle first_turn);

    [[nodiscard]] CodexResult send_prompt(TurnHandle turn) override;
    NativeTurnOutcome poll_outcome() override { return poll_outcome_at(CodexClock::now()); }
    void interrupt() override;
    [[nodiscard]] CodexResult steer(std::string text) override;
    [[nodiscard]] CodexResult respond_permission(std::string request_id, std::optional<std::string> option_id) override;
    bool is_failed() override { return failed_.load(); }
    bool needs_kill() override { return false; }
    void close() override { interrupt(); }
    bool terminate_after_close() override { return true; }

    // poll_outcome as seen at `now` (the startup deadline is measured against it).
    NativeTurnOutcome poll_outcome_at(CodexClock::time_point now);

    // The reader's side. begin_handshake writes initialize; handle_message
    // handles one message of the app server under the state lock.
    [[nodiscard]] CodexResult begin_handshake() override;
    [[nodiscard]] CodexResult handle_message(const core::Json& message) override;
    void reader_ended(const std::string& reason) override { fail(reason); }

    // Makes the connection failed and `message` the running turn's outcome.
    void fail(const std::string& message);

    const TurnRoute& route() const { return route_; }

private:
    friend class CodexSession;

    TurnRoute route_;
    AgentInput input_;  // the child's standard input, written only under the state lock
    core::PoisonableMutex<CodexAppServerState> state_;
    std::condition_variable steer_signal_;
    std::atomic<bool> failed_{false};
};

// The state and connection of one message's handling, with the lock held:
// what the reader and the operations share.
class CodexSession {
public:
    CodexSession(CodexAppServerConnection& connection, CodexAppServerState& state)
        : connection_(connection), state_(state) {}

    CodexAppServerState& state() { return state_; }
    // The turn the output currently goes to.
    TurnHandle turn() const;

    // Writes one message and its line feed to the child's input.
    [[nodiscard]] CodexResult write_message(const core::Json& message);
    // Records the lifecycle stage, its id and time, and writes the request.
    [[nodiscard]] CodexResult send_request(CodexStage stage, std::string_view method, core::Json params);
    // Writes a request that is not a lifecycle step (steer, interrupt); answers its id.
    [[nodiscard]] std::expected<std::uint64_t, std::string> send_control(std::string_view method, core::Json params);
    // Appends one synthetic line to the current turn's output.
    void emit(const core::Json& line);
    // Sends turn/interrupt for the known turn; write failures are ignored.
    void send_interrupt();
    // Answers a pending approval: allowed or denied.
    [[nodiscard]] CodexResult answer_approval(const CodexPendingApproval& approval, bool allowed);
    // Ends every pending steer with `message` and wakes the waiters.
    void settle_pending_steers(const std::string& message);
    void wake_steer_waiters();
    // "thread.started", the thread-ready line when there is one, and the
    // capability line: what the page learns when a thread is ready for a turn.
    void emit_thread_ready(const std::optional<core::Json>& ready_line);

private:
    CodexAppServerConnection& connection_;
    CodexAppServerState& state_;
};

}  // namespace veltrane::runtime::codex
