// The table of live turns: one entry per run member whose turn has been
// admitted and has not ended yet, keyed "runId:memberId".
//
// Admission inserts a pending LiveTurn; a launch replaces it by a running
// one (with its process group, and its connection on a long-lived agent
// connection); whoever ends the turn removes the key and then marks the
// LiveTurn finished. Stop requests and the exit sequence set `stopping`,
// which the launch, the runner and the monitors poll.
//
// Lock order: the table before a LiveTurn's own locks (`connection`,
// `finished`), never the reverse.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/process/child_process.hpp"
#include "core/sync.hpp"
#include "runtime/native_connection.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kMaxLiveTurns = 16;

// One pending or running turn, shared by the table and everyone who copied it out.
struct LiveTurn {
    LiveTurn() = default;
    // A turn whose own child process carries it (one process per turn).
    explicit LiveTurn(std::shared_ptr<core::ChildProcess> turn_child)
        : process_group(turn_child->pid()), child(std::move(turn_child)) {}
    // A turn carried by a long-lived agent connection and its process group.
    LiveTurn(pid_t group, std::shared_ptr<NativeConnection> native)
        : process_group(group), connection(std::move(native)) {}
    // A turn carried by a long-lived agent connection, signalled through its agent child.
    LiveTurn(std::shared_ptr<core::ChildProcess> agent_child, std::shared_ptr<NativeConnection> native)
        : process_group(agent_child->pid()), child(std::move(agent_child)), connection(std::move(native)) {}

    // Fixed at creation; absent while the turn is pending.
    const std::optional<pid_t> process_group;
    // The turn's own child, through which its group is signalled only while
    // the leader has not been reaped (the group id may be reused after that).
    const std::shared_ptr<core::ChildProcess> child;

    core::PoisonableMutex<bool> finished;
    std::condition_variable finished_changed;
    core::PoisonableMutex<std::shared_ptr<NativeConnection>> connection;
    std::atomic<bool> stopping{false};
};

using LiveTurnTable = std::unordered_map<std::string, std::shared_ptr<LiveTurn>>;
using LiveTurns = core::PoisonableMutex<LiveTurnTable>;

// "runId:memberId"
std::string turn_key(std::string_view run_id, std::string_view member_id);
// Splits a key at its first ':'; nothing when it holds none.
std::optional<std::pair<std::string_view, std::string_view>> split_turn_key(std::string_view key);

// Inserts or replaces; answers what the key held before.
std::shared_ptr<LiveTurn> insert_live_turn(LiveTurnTable& table, const std::string& key,
                                           std::shared_ptr<LiveTurn> turn);
std::shared_ptr<LiveTurn> remove_live_turn(LiveTurnTable& table, const std::string& key);

// Sets `finished` and wakes every waiter; a poisoned lock is left alone.
void mark_turn_finished(LiveTurn& turn);
// Waits until the turn is finished or `limit` has passed; false on time-out or a poisoned lock.
bool wait_turn_finished(LiveTurn& turn, std::chrono::milliseconds limit);

// The end of a turn: the key leaves the table (a poisoned table is left as
// it is), then the turn is marked finished, so that nobody sees it finished
// while its key still blocks a new start.
void end_live_turn(LiveTurns& live_turns, const std::string& key, LiveTurn& turn);

// Sends a signal to the turn's process group: through its own child while
// that is unreaped, else to a known group id of 2 or more. False when
// nothing was sent.
bool signal_turn_group(const LiveTurn& turn, int signal_number);

// The claim on a pending entry that admission hands to the launch job.
// Released exactly once: explicitly at the end of the launch, or when the
// reservation is destroyed (a job that never ran or ended abnormally).
class StartupReservation {
public:
    StartupReservation(std::string key, std::shared_ptr<LiveTurn> turn, std::shared_ptr<LiveTurns> live_turns);
    StartupReservation(StartupReservation&& other) noexcept;
    StartupReservation& operator=(StartupReservation&&) = delete;
    StartupReservation(const StartupReservation&) = delete;
    ~StartupReservation();

    const std::string& key() const { return key_; }
    LiveTurn& turn() const { return *turn_; }
    const std::shared_ptr<LiveTurns>& live_turns() const { return live_turns_; }

    // True while the table maps the key to this very pending turn.
    bool is_current(const LiveTurnTable& table) const;

    // Removes the pending entry if it is still current, then marks the
    // pending turn finished. Later calls do nothing.
    void release();

private:
    std::string key_;
    std::shared_ptr<LiveTurn> turn_;
    std::shared_ptr<LiveTurns> live_turns_;
    bool released_ = false;
};

}  // namespace veltrane::runtime
