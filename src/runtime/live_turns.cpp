/*
 * Keeps the shared table of turns and the finished flag of each one. Ending a turn takes its key
 * out under the table lock, drops that lock, then sets the flag and wakes the waiters. A
 * StartupReservation does the same for a pending turn, but leaves the key alone once another turn
 * has replaced it.
 */
#include "runtime/live_turns.hpp"

#include <signal.h>

namespace veltrane::runtime {

std::string turn_key(std::string_view run_id, std::string_view member_id) {
    std::string key;
    key.reserve(run_id.size() + 1 + member_id.size());
    key.append(run_id).push_back(':');
    key.append(member_id);
    return key;
}

std::optional<std::pair<std::string_view, std::string_view>> split_turn_key(std::string_view key) {
    // "r1:a:b" splits into "r1" and "a:b", so a run ID must hold no colon. Both views point into
    // the key and must not outlive it.
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{key.substr(0, colon), key.substr(colon + 1)};
}

std::shared_ptr<LiveTurn> insert_live_turn(LiveTurnTable& table, const std::string& key,
                                           std::shared_ptr<LiveTurn> turn) {
    // Passes a copy of the pointer, so turn is still whole for the exchange when the key exists.
    auto [entry, inserted] = table.try_emplace(key, turn);
    if (inserted) return nullptr;
    return std::exchange(entry->second, std::move(turn));
}

std::shared_ptr<LiveTurn> remove_live_turn(LiveTurnTable& table, const std::string& key) {
    auto found = table.find(key);
    if (found == table.end()) return nullptr;
    auto removed = std::move(found->second);
    table.erase(found);
    return removed;
}

void mark_turn_finished(LiveTurn& turn) {
    auto finished = turn.finished.lock();
    if (!finished) return;
    **finished = true;
    turn.finished_changed.notify_all();
}

bool wait_turn_finished(LiveTurn& turn, std::chrono::milliseconds limit) {
    auto finished = turn.finished.lock();
    if (!finished) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!**finished) {
        if (turn.finished_changed.wait_until(finished->native(), deadline) == std::cv_status::timeout) {
            // The flag may have been set just as the time ran out, so it decides, not the
            // time-out.
            return **finished;
        }
        // The wait takes the mutex back through its native handle, not through lock(), so
        // poisoning has to be looked for again.
        if (turn.finished.is_poisoned()) return false;
    }
    return true;
}

void end_live_turn(LiveTurns& live_turns, const std::string& key, LiveTurn& turn) {
    // The caller needs its own reference to the turn, since removal may drop the table's last one
    // before the turn is marked.
    if (auto table = live_turns.lock()) {
        remove_live_turn(**table, key);
    }
    mark_turn_finished(turn);
}

bool signal_turn_group(const LiveTurn& turn, int signal_number) {
    if (turn.child) {
        return signal_number == SIGTERM ? turn.child->terminate_group_once() : turn.child->signal_group(signal_number);
    }
    // Negated, group 1 would address every process that may be signalled, and 0 the caller's own
    // group.
    if (!turn.process_group || *turn.process_group < 2) return false;
    return ::kill(-*turn.process_group, signal_number) == 0;
}

StartupReservation::StartupReservation(std::string key, std::shared_ptr<LiveTurn> turn,
                                       std::shared_ptr<LiveTurns> live_turns)
    : key_(std::move(key)), turn_(std::move(turn)), live_turns_(std::move(live_turns)) {}

// Marking the source released keeps its destructor away from the pointers just moved out.
StartupReservation::StartupReservation(StartupReservation&& other) noexcept
    : key_(std::move(other.key_)),
      turn_(std::move(other.turn_)),
      live_turns_(std::move(other.live_turns_)),
      released_(std::exchange(other.released_, true)) {}

StartupReservation::~StartupReservation() { release(); }

bool StartupReservation::is_current(const LiveTurnTable& table) const {
    const auto found = table.find(key_);
    // Compares the pointers: a running turn under the same key is not this reservation's to
    // remove.
    return found != table.end() && found->second == turn_;
}

void StartupReservation::release() {
    if (released_) return;
    released_ = true;
    // The two locks one after the other, never nested.
    if (auto table = live_turns_->lock(); table && is_current(**table)) {
        remove_live_turn(**table, key_);
    }
    mark_turn_finished(*turn_);
}

}  // namespace veltrane::runtime
