/*
 * Holds the process-wide choice of monitor clock: one shared pointer behind a mutex, which starts
 * as the steady clock and can be swapped. Callers get their own shared handle, so swapping the
 * clock leaves earlier holders on the object they already have.
 */
#include "runtime/native/monitor_clock.hpp"

#include <thread>

#include "core/thread_annotations.hpp"

namespace veltrane::runtime {

namespace {

class SteadyMonitorClock final : public MonitorClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};

struct ClockSetting {
    core::Mutex mutex;
    std::shared_ptr<MonitorClock> clock GUARDED_BY(mutex) = steady_monitor_clock();
};

ClockSetting& setting() {
    // Built on the first call, which C++ makes thread-safe, so no start-up order between source
    // files matters.
    static ClockSetting instance;
    return instance;
}

}  // namespace

std::shared_ptr<MonitorClock> steady_monitor_clock() {
    static const auto clock = std::make_shared<SteadyMonitorClock>();
    return clock;
}

std::shared_ptr<MonitorClock> connection_monitor_clock() {
    ClockSetting& current = setting();
    core::MutexLock lock(current.mutex);
    // The handle is copied before the lock is released.
    return current.clock;
}

void use_connection_monitor_clock(std::shared_ptr<MonitorClock> clock) {
    ClockSetting& current = setting();
    core::MutexLock lock(current.mutex);
    current.clock = std::move(clock);
}

}  // namespace veltrane::runtime
