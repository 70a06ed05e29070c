// The run manager's part of the application's exit: refuse new turns, ask
// every live turn to stop, signal the one-process-per-turn children and give
// each turn a short time to finish. Never sends SIGKILL.
#pragma once

#include <chrono>

#include "runtime/runtime_manager.hpp"

namespace veltrane::runtime {

inline constexpr std::chrono::seconds kExitWaitPerTurn{2};

// Sets the shutdown flag and marks every live turn stopping, with the table
// locked; closes every agent connection (up to 4 s each); then sends SIGTERM
// to the group of each turn that no agent connection carries, and waits up
// to `wait_per_turn` for each turn in turn.
void stop_turns_for_exit(RuntimeManager& manager, std::chrono::milliseconds wait_per_turn = kExitWaitPerTurn);

}  // namespace veltrane::runtime
