// The write end of a long-lived agent's standard input.
//
// Every message goes out whole or the input is given up: a write that does
// not finish within its deadline (an agent that stopped reading), or that
// fails, leaves the stream at an unknown point inside a message, so every
// later write fails at once and the adapter fails its connection. This is
// what keeps an agent that stops reading from stalling the run manager,
// whose locks may be held around a write. Writes of several threads never
// interleave.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/thread_annotations.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::runtime {

// How long one message may take to leave, newline included.
inline constexpr std::chrono::seconds kAgentWriteDeadline{2};

// The adapter's two texts for a failed message: while writing the object,
// and while writing the newline after it.
struct AgentWriteTexts {
    std::string_view message;
    std::string_view newline;
};

class AgentInput {
public:
    // `stdin_pipe` is the parent's non-blocking end, as ChildProcess gives it.
    explicit AgentInput(core::UniqueFd stdin_pipe) : fd_(std::move(stdin_pipe)) {}

    // Writes the object compact, then "\n"; the error is the matching text.
    [[nodiscard]] std::expected<void, std::string> write_json_line(
        const core::Json& message, AgentWriteTexts texts, std::chrono::milliseconds deadline = kAgentWriteDeadline);

    // Writes raw bytes (a line the caller built); false once the input is given up.
    bool write_bytes(std::string_view bytes, std::chrono::milliseconds deadline = kAgentWriteDeadline);

    // Ends the agent's input (it reads end of stream); later writes fail.
    void close();

    // A write failed or timed out, or the input was closed.
    bool broken() const { return broken_.load(); }

private:
    bool write_locked(std::string_view bytes, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex_);

    core::Mutex mutex_;
    core::UniqueFd fd_ GUARDED_BY(mutex_);
    std::atomic<bool> broken_{false};
};

}  // namespace veltrane::runtime
