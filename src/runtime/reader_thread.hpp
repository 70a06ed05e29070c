// A thread that reads one output stream of an agent, with the bounded end
// its runner or its connection's monitor needs.
//
// The owner finishes a reader only after the agent's process group is gone.
// A reader normally ends by itself then (its pipe has no writer left), after
// recording what the pipe still held. A process that left the agent's group
// may keep the pipe open, so finishing begins the reader's drain
// (output_drain.hpp), which every wait of the reader watches, and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/thread_annotations.hpp"
#include "core/process/output_drain.hpp"

namespace veltrane::runtime {

class ReaderThread {
public:
    // Runs until the stream ends or the drain ends it.
    using Body = std::move_only_function<void(const core::OutputDrain& drain)>;

    // Starts `body` on a new thread; the error when the system refuses one.
    [[nodiscard]] static std::expected<ReaderThread, std::string> start(Body body);

    ReaderThread() = default;
    ReaderThread(ReaderThread&&) noexcept = default;
    ReaderThread& operator=(ReaderThread&&) noexcept;
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    // Abandons the stream and joins: the body stops at once.
    ~ReaderThread();

    // Begins the drain without waiting for the body: the agent's group is gone.
    void begin_drain();
    // Waits up to `wait_first` for the body to end by itself, then begins the
    // drain and joins the body.
    void finish(std::chrono::milliseconds wait_first = std::chrono::milliseconds::zero());

    bool running() const { return thread_.joinable(); }

private:
    struct Shared {
        core::OutputDrain drain;
        core::Mutex mutex;
        std::condition_variable ended_changed;
        bool ended GUARDED_BY(mutex) = false;
    };

    void abandon();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace veltrane::runtime
