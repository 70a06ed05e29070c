#include "runtime/native/turn_route.hpp"

namespace veltrane::runtime {

TurnHandle TurnSlot::current() const {
    core::MutexLock lock(mutex_);
    return turn_;
}

TurnHandle TurnSlot::replace(TurnHandle turn) {
    core::MutexLock lock(mutex_);
    turn_.swap(turn);
    return turn;
}

TurnRoute new_turn_route(TurnHandle turn) {
    return TurnRoute{
        .turn = std::make_shared<TurnSlot>(std::move(turn)),
        .turn_active = std::make_shared<std::atomic<bool>>(true),
    };
}

bool route_to_turn(const TurnRoute& route, TurnHandle turn) {
    // Held until after the slot's lock is gone: the last handle to a
    // finished turn closes its trace file.
    TurnHandle previous = route.turn->replace(std::move(turn));
    return route.turn_active->exchange(true);
}

TurnHandle current_turn(const TurnSlot& slot) { return slot.current(); }

std::shared_ptr<TraceRecorder> current_recorder(const TurnSlot& slot) {
    TurnHandle turn = slot.current();
    return turn ? turn->recorder : nullptr;
}

}  // namespace veltrane::runtime
