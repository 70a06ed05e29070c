// How the threads that read a long-lived agent's output reach the turn the
// agent is currently working on.
//
// A connection outlives its turns; each turn has its own request and
// recorder. The connection's readers reach the turn through a TurnRoute: a
// slot holding the current (or last) turn, re-pointed when a new turn
// starts, and a flag that says whether a turn is running at all (the
// standard-error reader drops what arrives between turns). Copies of a
// route share both.
//
// The slot's lock is independent of every other lock and is held only while
// the handle is read or replaced.
#pragma once

#include <atomic>
#include <memory>

#include "core/thread_annotations.hpp"
#include "runtime/turn.hpp"

namespace veltrane::runtime {

class TurnSlot {
public:
    explicit TurnSlot(TurnHandle turn) : turn_(std::move(turn)) {}

    // A new handle to the turn held right now.
    TurnHandle current() const;
    // Holds `turn` from now on; answers the one held before.
    TurnHandle replace(TurnHandle turn);

private:
    mutable core::Mutex mutex_;
    TurnHandle turn_ GUARDED_BY(mutex_);
};

struct TurnRoute {
    std::shared_ptr<TurnSlot> turn;
    std::shared_ptr<std::atomic<bool>> turn_active;
};

// A route holding `turn`, with its turn raised.
TurnRoute new_turn_route(TurnHandle turn);

// Points the route at `turn`, then raises `turn_active`; answers its
// previous value. The old turn is let go outside the slot's lock.
bool route_to_turn(const TurnRoute& route, TurnHandle turn);

// The turn the slot holds at this moment.
TurnHandle current_turn(const TurnSlot& slot);

// The recorder of that turn; none when the slot holds none.
std::shared_ptr<TraceRecorder> current_recorder(const TurnSlot& slot);

}  // namespace veltrane::runtime
