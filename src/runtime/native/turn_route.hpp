// How the threads that read a long-lived agent's output reach the turn the
// agent is currently working on.
//
// A connection outlives its turns; each turn has its own TraceRecorder. The
// connection's readers record through a TurnRoute: a slot holding the
// recorder of the current (or last) turn, re-pointed when a new turn starts,
// and a flag that says whether a turn is running at all (the standard-error
// reader drops what arrives between turns). Copies of a route share both.
//
// The slot's lock is independent of every other lock and is held only while
// the handle is read or replaced.
#pragma once

#include <atomic>
#include <memory>

#include "core/thread_annotations.hpp"

namespace veltrane::runtime {

class TraceRecorder;

class RecorderSlot {
public:
    explicit RecorderSlot(std::shared_ptr<TraceRecorder> recorder) : recorder_(std::move(recorder)) {}

    // A new handle to the recorder held right now.
    std::shared_ptr<TraceRecorder> current() const;
    // Holds `recorder` from now on; answers the one held before.
    std::shared_ptr<TraceRecorder> replace(std::shared_ptr<TraceRecorder> recorder);

private:
    mutable core::Mutex mutex_;
    std::shared_ptr<TraceRecorder> recorder_ GUARDED_BY(mutex_);
};

struct TurnRoute {
    std::shared_ptr<RecorderSlot> recorder;
    std::shared_ptr<std::atomic<bool>> turn_active;
};

// A route holding `recorder`, with its turn raised.
TurnRoute new_turn_route(std::shared_ptr<TraceRecorder> recorder);

// Points the route at `recorder`, then raises `turn_active`; answers its
// previous value. The old recorder is let go outside the slot's lock.
bool route_turn_to_recorder(const TurnRoute& route, std::shared_ptr<TraceRecorder> recorder);

// The recorder the slot holds at this moment.
std::shared_ptr<TraceRecorder> current_recorder(const RecorderSlot& slot);

}  // namespace veltrane::runtime
