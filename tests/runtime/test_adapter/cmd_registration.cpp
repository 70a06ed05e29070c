// Linked into veltrane-cmd-testing only (never into the application): adds
// the test adapter before main runs, and with VELTRANE_TEST_CLOCK_SCALE=N
// lets the connection monitors' time run N times faster than real time, so
// that limits such as the 300-second idle close can be reached end to end.
#include <cstdlib>
#include <memory>
#include <thread>

#include "runtime/native/monitor_clock.hpp"
#include "runtime/test_adapter/line_agent.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
namespace {

class ScaledClock final : public MonitorClock {
public:
    explicit ScaledClock(long scale) : scale_(scale) {}

    TimePoint now() override {
        const auto real = std::chrono::steady_clock::now();
        return start_ + (real - start_) * scale_;
    }
    void sleep_for(std::chrono::milliseconds span) override {
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(span) / scale_);
    }

private:
    const TimePoint start_ = std::chrono::steady_clock::now();
    const long scale_;
};

struct Registration {
    Registration() {
        register_line_agent_adapter();
        if (const char* scale = std::getenv("VELTRANE_TEST_CLOCK_SCALE")) {
            if (const long factor = std::atol(scale); factor > 1) {
                use_connection_monitor_clock(std::make_shared<ScaledClock>(factor));
            }
        }
    }
};

const Registration registration;

}  // namespace
}  // namespace veltrane::testing
