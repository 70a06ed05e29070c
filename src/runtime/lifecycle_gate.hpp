// The lifecycle gate keeps the application's own lifecycle operations (an
// update install, the restart after it) apart from turn launches.
//
// It guards no data and has one holder at a time. An install or a restart
// only tries it and gives up at once when it is taken. A turn launch also
// never overlaps another one, but the page starts the members of a run
// concurrently, so a launch that finds another launch holding the gate
// waits for it, up to a bound; it still gives up at once while an install
// or a restart holds the gate, or when the gate is poisoned.
//
// A holder that leaves by an exception (an abnormal failure) poisons the
// gate: it then counts as taken for the rest of the process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>

#include "core/thread_annotations.hpp"

namespace veltrane::runtime {

// How long a launch waits for other launches before it gives up. Launches
// hold the gate for a process start, or for a native start that may wait a
// few seconds for an idle connection to close.
inline constexpr std::chrono::seconds kLaunchGateWait{30};

class LifecycleGate {
public:
    enum class Holder { launch, install, restart };

    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        ~Guard();
        // Frees the gate before the guard goes (a no-op when already released).
        void release();

    private:
        friend class LifecycleGate;
        explicit Guard(LifecycleGate& gate);
        LifecycleGate* gate_;
        int exceptions_at_entry_;
    };

    enum class Refusal {
        busy,      // held by an install or a restart, or by a launch for longer than the bound
        poisoned,  // an earlier holder failed abnormally
        stopped,   // the launch's turn was asked to stop while it waited
    };

    // Takes the gate if it is free right now (install, restart).
    std::optional<Guard> try_enter(Holder holder);
    // For a turn launch: takes the gate when free; while another launch holds
    // it, waits up to `limit`, giving up early when `stop_requested` is set.
    std::optional<Guard> enter_for_launch(std::chrono::milliseconds limit, const std::atomic<bool>& stop_requested,
                                          Refusal* refusal = nullptr);

    bool is_poisoned() const;

private:
    enum class State { free, launch, lifecycle, poisoned };
    void leave(bool abnormal) EXCLUDES(mutex_);

    mutable core::Mutex mutex_;
    std::condition_variable freed_;
    State state_ GUARDED_BY(mutex_) = State::free;
};

}  // namespace veltrane::runtime
