#include "runtime/native/monitor_clock.hpp"

#include <mutex>
#include <thread>

namespace veltrane::runtime {

namespace {

class SteadyMonitorClock final : public MonitorClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};

struct ClockSetting {
    std::mutex mutex;
    std::shared_ptr<MonitorClock> clock = steady_monitor_clock();
};

ClockSetting& setting() {
    static ClockSetting instance;
    return instance;
}

}  // namespace

std::shared_ptr<MonitorClock> steady_monitor_clock() {
    static const auto clock = std::make_shared<SteadyMonitorClock>();
    return clock;
}

std::shared_ptr<MonitorClock> connection_monitor_clock() {
    std::lock_guard lock(setting().mutex);
    return setting().clock;
}

void use_connection_monitor_clock(std::shared_ptr<MonitorClock> clock) {
    std::lock_guard lock(setting().mutex);
    setting().clock = std::move(clock);
}

}  // namespace veltrane::runtime
