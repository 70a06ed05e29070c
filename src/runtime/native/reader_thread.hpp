// A thread that reads one output stream of a long-lived agent, with the
// join that its connection's monitor needs.
//
// The monitor joins the readers only after the agent's process group is
// gone. A reader normally ends by itself then (its pipe has no writer
// left), after recording what the pipe still held. A process that left the
// agent's group may keep the pipe open, so the join lets the reader drain
// for a bounded time and then raises the reader's stop flag, which every
// wait of the reader watches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/thread_annotations.hpp"

namespace veltrane::runtime {

inline constexpr std::chrono::seconds kReaderDrainLimit{2};

class ReaderThread {
public:
    // Runs until the stream ends or `stop` is raised.
    using Body = std::move_only_function<void(const std::atomic<bool>& stop)>;

    // Starts `body` on a new thread; the error when the system refuses one.
    [[nodiscard]] static std::expected<ReaderThread, std::string> start(Body body);

    ReaderThread() = default;
    ReaderThread(ReaderThread&&) noexcept = default;
    ReaderThread& operator=(ReaderThread&&) noexcept;
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    // Joins as finish() does, without waiting for the stream: stop at once.
    ~ReaderThread();

    // Waits up to `drain` for the body to end by itself, then stops and joins it.
    void finish(std::chrono::milliseconds drain = kReaderDrainLimit);

    bool running() const { return thread_.joinable(); }

private:
    struct Shared {
        std::atomic<bool> stop{false};
        core::Mutex mutex;
        std::condition_variable ended_changed;
        bool ended GUARDED_BY(mutex) = false;
    };

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace veltrane::runtime
