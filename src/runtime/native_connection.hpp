// The operations the run manager uses to drive a long-lived agent
// connection (one child process carrying many turns of one conversation).
// Each protocol adapter implements them; the manager never assumes more.
//
// Callers hold no lock of the adapter's; several of the operations are
// called while the manager holds its own table locks, so every operation
// except `steer` returns promptly: it may write to the child's input but
// never waits for the tool's answer. Implementations are safe for
// concurrent calls from the monitor, launch jobs and the main thread.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace veltrane::runtime {

struct Turn;

// What `poll_outcome` reports for the current turn.
struct TurnStillRunning {};
struct TurnCompleted {};
struct TurnFailed {
    std::string message;  // user-facing; becomes the turn's `failed` text unchanged
};
using NativeTurnOutcome = std::variant<TurnStillRunning, TurnCompleted, TurnFailed>;

class NativeConnection {
public:
    virtual ~NativeConnection() = default;

    // Gives the tool the prompt of the turn's request as a new turn of the
    // conversation and routes everything recorded from now on to its recorder.
    [[nodiscard]] virtual std::expected<void, std::string> send_prompt(std::shared_ptr<const Turn> turn) = 0;
    // Inspects the connection's state without waiting; checks its own deadlines.
    virtual NativeTurnOutcome poll_outcome() = 0;
    // Asks the tool to stop the current turn and keeps the conversation; may be repeated.
    virtual void interrupt() = 0;
    // Adds input to the running turn; may wait for the tool's acknowledgement.
    [[nodiscard]] virtual std::expected<void, std::string> steer(std::string input) = 0;
    // Passes the page's answer to a pending permission request of the tool.
    [[nodiscard]] virtual std::expected<void, std::string> respond_permission(std::string request_id,
                                                                              std::optional<std::string> option_id) = 0;
    // True once the connection can carry no further turn.
    virtual bool is_failed() = 0;
    // True when the child must be killed at once, without an orderly close.
    virtual bool needs_kill() = 0;
    // Begins an orderly end of the conversation without waiting; repeated calls repeat nothing.
    virtual void close() = 0;
    // True lets the monitor send SIGTERM to the child's group right away after a close.
    virtual bool terminate_after_close() = 0;
    // True once the conversation must go on in a fresh process of the tool:
    // this one holds input of an ended turn that it offered no way to drop.
    // The monitor then closes the idle connection, and the next turn starts
    // the tool anew on the same session.
    virtual bool wants_fresh_process() { return false; }
};

}  // namespace veltrane::runtime
