// Locks with the failure rules the services rely on.
//
// PoisonableMutex: a mutex over a value that becomes unusable once a holder
// left its scope by an exception, because the value may be half-changed.
// Its owners report the poisoned lock as "... unavailable" and fail the call;
// nothing is retried.
//
// TryGate: a mutex that guards no data and is only ever tried, so that
// long operations (a turn launch, an update install, a restart) refuse to
// overlap instead of queueing.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <utility>

namespace veltrane::core {

struct Poisoned {};

template <class T>
class PoisonableMutex {
public:
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->poisoned_.store(true);
            }
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        // For condition-variable waits while holding the guard.
        std::unique_lock<std::mutex>& native() { return lock_; }

    private:
        friend class PoisonableMutex;
        Guard(PoisonableMutex& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}
        PoisonableMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    PoisonableMutex() = default;
    explicit PoisonableMutex(T value) : value_(std::move(value)) {}

    [[nodiscard]] std::expected<Guard, Poisoned> lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (poisoned_.load()) return std::unexpected(Poisoned{});
        return Guard(*this, std::move(lock));
    }

    // The lock whatever an earlier holder did, for the few owners that go on
    // with the value as it is (a connection's monitor must always end it).
    Guard lock_anyway() { return Guard(*this, std::unique_lock<std::mutex>(mutex_)); }

    bool is_poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

class TryGate {
public:
    using Held = std::unique_lock<std::timed_mutex>;

    std::optional<Held> try_enter() {
        Held held(mutex_, std::try_to_lock);
        if (!held.owns_lock()) return std::nullopt;
        return held;
    }

    // Waits up to `limit` for the gate; for holders that may queue briefly.
    std::optional<Held> try_enter_for(std::chrono::milliseconds limit) {
        Held held(mutex_, limit);
        if (!held.owns_lock()) return std::nullopt;
        return held;
    }

private:
    std::timed_mutex mutex_;
};

}  // namespace veltrane::core
