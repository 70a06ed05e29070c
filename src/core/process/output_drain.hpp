// The end of a child's output: one bounded drain for every reader of a
// child's streams (the two readers of a one-process-per-turn agent, the
// output and error readers of a long-lived one, a version probe's readers).
//
// While the child runs, a reader waits for its stream without a deadline.
// Once the child's process group has ended, a stream that still has a
// writer belongs to a process that left the group (a detached grandchild).
// The reader then first takes every byte that was buffered when it saw the
// drain begin, however long recording them takes; after that it stops once
// the pipe stays empty for the idle grace, and at the latest after the
// drain limit, so that such a process cannot keep the reader's owner waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

#include "core/process/pipe_io.hpp"

namespace veltrane::core {

inline constexpr std::chrono::milliseconds kDrainIdleGrace{250};
inline constexpr std::chrono::seconds kDrainLimit{2};

// Raised once the child's process group has ended (or its readers must stop).
class OutputDrain {
public:
    // The group has ended: read what is left, within the bounds above.
    void begin() { started_.store(true); }
    // Stop at once, without reading what is left.
    void abandon() {
        abandoned_.store(true);
        started_.store(true);
    }
    bool started() const { return started_.load(); }
    bool abandoned() const { return abandoned_.load(); }
    // Raised by both: what a reader's waits watch.
    const std::atomic<bool>& flag() const { return started_; }

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> abandoned_{false};
};

// The waits of one reader of one stream under an OutputDrain.
class DrainPacer {
public:
    DrainPacer(const OutputDrain& drain, int fd) : drain_(drain), fd_(fd) {}

    // The limit of the next read, or nothing once the reader must stop. A
    // read that ends `stopped` means the drain just began: read on. A read
    // that ends `timed_out` during the drain means the pipe stayed quiet:
    // stop.
    std::optional<WaitLimit> next_wait();

    // Counts bytes the reader took from the pipe.
    void took(std::size_t bytes);

private:
    using Clock = std::chrono::steady_clock;

    const OutputDrain& drain_;
    int fd_;
    std::optional<std::size_t> owed_;  // bytes still buffered when the drain began
    std::optional<Clock::time_point> deadline_;
};

}  // namespace veltrane::core
