// The write end of a long-lived agent's standard input, with a writer of its
// own.
//
// Callers hand over whole lines and never wait for the agent to read them:
// what the pipe takes at once goes out at once, the rest waits in the input's
// queue for its writer thread (started the first time the pipe is full),
// which writes it in order for as long as the agent takes. So no lock of the
// run manager or of an adapter is ever held across a blocked write, and an
// agent that pauses reading (a stall, a stopped process) loses nothing and
// keeps its conversation. Lines of several threads never interleave.
//
// A line is refused when the agent is gone (a write failed: the input is
// given up, and every later line is refused too), and on its own, with the
// input still usable, when more than `max_waiting` bytes already wait unread.
//
// Lock order: the input's lock is a leaf, taken under an adapter's protocol
// state lock; the writer thread writes without it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <thread>

#include "core/json.hpp"
#include "core/thread_annotations.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::runtime {

// What may wait unread before further lines are refused.
inline constexpr std::size_t kMaxWaitingAgentInput = 64 * 1024 * 1024;

// The adapter's two texts for a refused line: this line could not be handed
// over (the agent turned out to be gone while it was written, or too much
// waits), or the input had been given up before it.
struct AgentWriteTexts {
    std::string_view cannot_write;
    std::string_view disconnected;
};

class AgentInput {
public:
    // `stdin_pipe` is the parent's non-blocking end, as ChildProcess gives it.
    explicit AgentInput(core::UniqueFd stdin_pipe, std::size_t max_waiting = kMaxWaitingAgentInput);
    // Stops the writer (within one 25 ms poll of a blocked write) and drops
    // what still waits: the agent is being let go.
    ~AgentInput();
    AgentInput(const AgentInput&) = delete;
    AgentInput& operator=(const AgentInput&) = delete;

    // Hands over the object compact, then "\n".
    [[nodiscard]] std::expected<void, std::string> write_json_line(const core::Json& message,
                                                                   AgentWriteTexts texts);
    // Hands over a line the caller built, its line feed included.
    [[nodiscard]] std::expected<void, std::string> write_line(std::string line, AgentWriteTexts texts);

    // The agent is gone: a write failed, and every later line is refused.
    bool broken() const { return broken_.load(); }

private:
    enum class Refusal { none, too_much_waiting, agent_gone, given_up };

    [[nodiscard]] Refusal hand_over(std::string line) EXCLUDES(mutex_);
    void run_writer() EXCLUDES(mutex_);
    void give_up() REQUIRES(mutex_);

    const std::size_t max_waiting_;
    core::Mutex mutex_;
    std::condition_variable queue_changed_;
    core::UniqueFd fd_ GUARDED_BY(mutex_);  // closed only when the input goes
    std::deque<std::string> queue_ GUARDED_BY(mutex_);
    std::size_t waiting_bytes_ GUARDED_BY(mutex_) = 0;  // in the queue
    bool writing_ GUARDED_BY(mutex_) = false;           // the writer holds a line outside the queue
    bool given_up_ GUARDED_BY(mutex_) = false;
    std::thread writer_ GUARDED_BY(mutex_);
    std::atomic<bool> broken_{false};  // given_up_, readable without the lock
    std::atomic<bool> stop_{false};    // ends the writer, also inside a blocked write
};

}  // namespace veltrane::runtime
