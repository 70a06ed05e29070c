// The table of live agent connections: one entry per long-lived agent
// child, keyed by the fingerprint of the configuration it was started with.
//
// Entries are inserted by the native start and removed only by their own
// monitor once the child has ended. Lock order: the live-turn table, then
// this table, then an entry's `turn` lock; an entry's `closed` lock is
// taken with neither of the two tables held (the native start's eviction
// holds it while it takes them again; nobody else nests it).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/process/child_process.hpp"
#include "core/sync.hpp"
#include "runtime/live_turns.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/native_connection.hpp"
#include "runtime/run_request.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kMaxNativeConnections = 16;
// How long a start or stop-all waits for one connection to be gone.
inline constexpr std::chrono::seconds kConnectionCloseWait{4};

// The compact JSON of a turn's whole configuration: additionalDirectories,
// cwd, effort, member, model, restricted, runtime and task. A live child is
// reused only for a request with the very same text.
using ConnectionFingerprint = std::string;
ConnectionFingerprint connection_fingerprint(const StartRequest& request);

// The turn a connection is carrying.
struct ActiveNativeTurn {
    std::string key;  // "runId:memberId"
    std::optional<std::chrono::steady_clock::time_point> interrupted_at;  // set by the monitor
    std::shared_ptr<LiveTurn> live_turn;
    std::shared_ptr<TraceRecorder> recorder;
};

// One live agent child, shared by the table, its monitor and short-lived holders.
struct NativeConnectionEntry {
    NativeConnectionEntry(std::string task, std::string member, std::shared_ptr<NativeConnection> native,
                          TurnRoute error_route, ActiveNativeTurn first_turn,
                          std::shared_ptr<core::ChildProcess> agent_child)
        : task_id(std::move(task)),
          member_id(std::move(member)),
          connection(std::move(native)),
          stderr_route(std::move(error_route)),
          turn(std::optional<ActiveNativeTurn>(std::move(first_turn))),
          process_group(agent_child->pid()),
          child(std::move(agent_child)) {}

    const std::string task_id;    // the owner: the request that created the connection
    const std::string member_id;
    const std::shared_ptr<NativeConnection> connection;
    const TurnRoute stderr_route;  // the child's standard error to the current turn
    core::PoisonableMutex<std::optional<ActiveNativeTurn>> turn;  // absent while idle
    core::PoisonableMutex<bool> closed;  // set once by the monitor when the connection is gone
    std::condition_variable closed_changed;
    const pid_t process_group;  // the child's process id, which is also its group id
    // The child itself, through which the turns it carries signal its group
    // only while it is unreaped (the group id may be reused after that).
    const std::shared_ptr<core::ChildProcess> child;
    std::atomic<bool> closing{false};  // takes no new turn and is being closed; never cleared
};

using NativeConnectionMap = std::map<ConnectionFingerprint, std::shared_ptr<NativeConnectionEntry>>;
using NativeConnectionTable = core::PoisonableMutex<NativeConnectionMap>;

// The first entry (in the map's order) that carries no turn and whose turn
// lock is not poisoned; closing entries count.
std::shared_ptr<NativeConnectionEntry> find_idle_connection(const NativeConnectionMap& table);

// With the entry's `closed` lock held: waits until `closed` is set or
// `limit` has passed. Answers whether it is closed, or Poisoned.
[[nodiscard]] std::expected<bool, core::Poisoned> wait_connection_closed(
    NativeConnectionEntry& entry, core::PoisonableMutex<bool>::Guard& closed,
    std::chrono::milliseconds limit = kConnectionCloseWait);

// Sets `closed` and wakes every waiter (a poisoned lock is used as it is).
void mark_connection_closed(NativeConnectionEntry& entry);

}  // namespace veltrane::runtime
