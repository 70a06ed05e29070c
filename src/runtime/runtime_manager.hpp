// The run manager's part of the shared services, taken as one unit into a
// run's launch job.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "runtime/lifecycle_gate.hpp"
#include "runtime/live_turns.hpp"
#include "runtime/native/connection_table.hpp"

namespace veltrane::runtime {

// Set once by the exit sequence, with the table of live turns locked; no
// turn is admitted afterwards.
using ShutdownFlag = std::atomic<bool>;

struct RuntimeManager {
    std::filesystem::path data_dir;  // where traces and the agents' records go
    std::shared_ptr<LiveTurns> live_turns = std::make_shared<LiveTurns>();
    std::shared_ptr<LifecycleGate> lifecycle = std::make_shared<LifecycleGate>();
    std::shared_ptr<NativeConnectionTable> native_connections = std::make_shared<NativeConnectionTable>();
    std::shared_ptr<ShutdownFlag> shutting_down = std::make_shared<ShutdownFlag>(false);
};

}  // namespace veltrane::runtime
