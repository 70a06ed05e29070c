#include "runtime/native/turn_route.hpp"

#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

std::shared_ptr<TraceRecorder> RecorderSlot::current() const {
    core::MutexLock lock(mutex_);
    return recorder_;
}

std::shared_ptr<TraceRecorder> RecorderSlot::replace(std::shared_ptr<TraceRecorder> recorder) {
    core::MutexLock lock(mutex_);
    recorder_.swap(recorder);
    return recorder;
}

TurnRoute new_turn_route(std::shared_ptr<TraceRecorder> recorder) {
    return TurnRoute{
        .recorder = std::make_shared<RecorderSlot>(std::move(recorder)),
        .turn_active = std::make_shared<std::atomic<bool>>(true),
    };
}

bool route_turn_to_recorder(const TurnRoute& route, std::shared_ptr<TraceRecorder> recorder) {
    // Held until after the slot's lock is gone: the last handle to a
    // finished turn's recorder closes its trace file.
    std::shared_ptr<TraceRecorder> previous = route.recorder->replace(std::move(recorder));
    return route.turn_active->exchange(true);
}

std::shared_ptr<TraceRecorder> current_recorder(const RecorderSlot& slot) { return slot.current(); }

}  // namespace veltrane::runtime
