// The run manager's part of the shared services, taken as one unit into a
// run's launch job.
#pragma once

#include <atomic>
#include <memory>

#include "core/sync.hpp"
#include "storage/workspace_storage.hpp"

namespace veltrane::runtime {

// Set once by the exit sequence; no turn is admitted afterwards.
using ShutdownFlag = std::atomic<bool>;

// Taken only by trying: a turn launch, an update install and a restart never overlap.
using LifecycleGate = core::TryGate;

struct RuntimeManager {
    std::shared_ptr<storage::WorkspaceStorage> storage;
    std::shared_ptr<LifecycleGate> lifecycle = std::make_shared<LifecycleGate>();
    std::shared_ptr<ShutdownFlag> shutting_down = std::make_shared<ShutdownFlag>(false);
};

}  // namespace veltrane::runtime
