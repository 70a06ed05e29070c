// The one-process-per-turn runner: a started agent process (prompt in its
// arguments, answer on its output) is watched on a thread of its own until
// it ends. Its two streams become output events, a stop request or a failed
// trace stops its process group (SIGTERM, then SIGKILL after a grace), its
// end becomes the turn's last event, and the turn leaves the live-turn table.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/process/child_process.hpp"
#include "core/unique_fd.hpp"
#include "runtime/live_turns.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

inline constexpr std::chrono::milliseconds kTurnPollInterval{25};
inline constexpr std::chrono::milliseconds kStopKillGrace{900};

// What the launch hands over; the runner owns all of it.
struct GenericTurn {
    std::string key;                              // "runId:memberId"
    std::shared_ptr<core::ChildProcess> child;    // its streams taken out, stdin the null device
    std::shared_ptr<TraceRecorder> recorder;
    std::shared_ptr<LiveTurn> live_turn;          // the running entry, carrying `child`
    std::shared_ptr<LiveTurns> live_turns;
    core::UniqueFd stdout_stream;
    core::UniqueFd stderr_stream;
};

// Runs the turn on a new, detached thread. When no thread can be made, the
// turn is ended here: its group is killed and it ends as failed.
void spawn_generic_turn_thread(GenericTurn turn);

// Runs the turn to its end; returns once the outcome is recorded and the
// turn has left the table.
void run_generic_turn(GenericTurn turn);

}  // namespace veltrane::runtime
