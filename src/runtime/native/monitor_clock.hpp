// The time source of the connection monitors. The application uses the
// monotonic clock; tests put in a clock of their own to drive the
// monitors' limits (the 300-second idle close above all) without waiting.
#pragma once

#include <chrono>
#include <memory>

namespace veltrane::runtime {

class MonitorClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~MonitorClock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(std::chrono::milliseconds span) = 0;
};

// std::chrono::steady_clock and a real sleep.
std::shared_ptr<MonitorClock> steady_monitor_clock();

// The clock that monitors started from now on use.
std::shared_ptr<MonitorClock> connection_monitor_clock();
void use_connection_monitor_clock(std::shared_ptr<MonitorClock> clock);

}  // namespace veltrane::runtime
