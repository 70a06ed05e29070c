// The one collector of a turn's events for tests: a sink that keeps every
// event it is handed, with the JSON text it came with, and lets a test read
// them or wait for them from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime_event_sink.hpp"

namespace veltrane::testing {

using namespace std::chrono_literals;

class EventLog {
public:
    using Predicate = std::function<bool(const std::vector<core::RuntimeEvent>&)>;

    // The sink to give a recorder; the log must outlive every thread that records.
    runtime::RuntimeEventSink sink() {
        return [this](core::RuntimeEvent event, std::string json) {
            if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
            {
                std::lock_guard lock(mutex_);
                events_.push_back(std::move(event));
                texts_.push_back(std::move(json));
            }
            arrived_.notify_all();
        };
    }

    // Makes every event take this long to hand over, as a slow disk would.
    void slow_down(std::chrono::milliseconds per_event) { delay_ = per_event; }

    std::vector<core::RuntimeEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // The JSON text each event was handed over with (its trace line without the line feed).
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

    // Waits until `holds` is true of the events so far, or `limit` passes;
    // answers whether it held.
    bool wait_for(const Predicate& holds, std::chrono::milliseconds limit = 120s) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return holds(events_); });
    }

    // The first event of `kind` (of the member, when named), waiting for it
    // up to `limit`; nothing when none came.
    std::optional<core::RuntimeEvent> wait_for(core::RuntimeEventKind kind, const std::string& member_id = "",
                                               std::chrono::milliseconds limit = 120s) const {
        std::optional<core::RuntimeEvent> found;
        wait_for(
            [&](const std::vector<core::RuntimeEvent>& events) {
                for (const auto& event : events) {
                    if (event.kind == kind && (member_id.empty() || event.member_id == member_id)) {
                        found = event;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<core::RuntimeEvent> events_;
    std::vector<std::string> texts_;
    std::chrono::milliseconds delay_{0};
};

}  // namespace veltrane::testing
