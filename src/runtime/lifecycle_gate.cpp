/*
 * A mutex-guarded state says who holds the gate, and a move-only guard gives it back. Entering
 * sets the state and hands out a Guard; its release or destruction calls leave, which frees or
 * poisons the gate and wakes the waiting launches.
 */
#include "runtime/lifecycle_gate.hpp"

#include <exception>
#include <utility>

namespace veltrane::runtime {

namespace {
// A waiting launch looks at its turn's stop flag this often.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(25);
}  // namespace

LifecycleGate::Guard::Guard(LifecycleGate& gate) : gate_(&gate), exceptions_at_entry_(std::uncaught_exceptions()) {}

// The source must lose its pointer: entering moves a temporary guard while mutex_ is held, and a
// temporary that still called leave would lock mutex_ again.
LifecycleGate::Guard::Guard(Guard&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), exceptions_at_entry_(other.exceptions_at_entry_) {}

LifecycleGate::Guard::~Guard() {
    // More exceptions in flight than at entry means the holder is being unwound, which poisons the
    // gate. A guard made during an earlier unwinding still leaves normally.
    if (gate_ != nullptr) std::exchange(gate_, nullptr)->leave(std::uncaught_exceptions() > exceptions_at_entry_);
}

void LifecycleGate::Guard::release() {
    if (gate_ != nullptr) std::exchange(gate_, nullptr)->leave(false);
}

std::optional<LifecycleGate::Guard> LifecycleGate::try_enter(Holder holder) {
    core::MutexLock lock(mutex_);
    if (state_ != State::free) return std::nullopt;
    state_ = holder == Holder::launch ? State::launch : State::lifecycle;
    return Guard(*this);
}

std::optional<LifecycleGate::Guard> LifecycleGate::enter_for_launch(std::chrono::milliseconds limit,
                                                                    const std::atomic<bool>& stop_requested,
                                                                    Refusal* refusal) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto refuse = [refusal](Refusal why) -> std::optional<Guard> {
        if (refusal != nullptr) *refusal = why;
        return std::nullopt;
    };
    core::UniqueLock lock(mutex_);
    for (;;) {
        // The state is looked at before the stop flag and the deadline, so a free gate is taken
        // even with a limit of zero.
        switch (state_) {
            case State::free:
                state_ = State::launch;
                return Guard(*this);
            case State::lifecycle: return refuse(Refusal::busy);
            case State::poisoned: return refuse(Refusal::poisoned);
            case State::launch: break;
        }
        if (stop_requested.load()) return refuse(Refusal::stopped);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return refuse(Refusal::busy);
        // Setting the stop flag does not signal freed_, hence the short waits. With a limit of 60
        // ms they end at about 25, 50 and 60 ms.
        freed_.wait_until(lock.native(), std::min(deadline, now + kStopCheckInterval));
    }
}

bool LifecycleGate::is_poisoned() const {
    core::MutexLock lock(mutex_);
    return state_ == State::poisoned;
}

void LifecycleGate::leave(bool abnormal) {
    {
        core::MutexLock lock(mutex_);
        // Poison is final: a later normal leave must not free the gate.
        if (state_ == State::poisoned) return;
        state_ = abnormal ? State::poisoned : State::free;
    }
    freed_.notify_all();
}

}  // namespace veltrane::runtime
