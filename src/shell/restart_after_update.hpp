// Restarting the application once an update has been installed, provided
// no local task is live.
#pragma once

#include <functional>
#include <string>

#include "runtime/runtime_manager.hpp"
#include "updates/app_updates.hpp"

namespace veltrane::shell {

// Starts the application again in place of this process; returns only on
// failure, with the reason.
using RestartProcess = std::function<std::string()>;

// The executable and arguments recorded at start-up, started in place of this process.
std::string restart_recorded_executable();

// Holds, in this order, the update busy flag, the update state's lock
// (briefly), the lifecycle gate and the table of live turns (briefly); the
// gate and the busy flag stay held while the process is replaced. Returns
// only when the restart is refused or fails, with the message; everything
// taken is free again by then.
std::string restart_after_update(updates::AppUpdates& updates, runtime::RuntimeManager& runtime,
                                 const RestartProcess& restart);

}  // namespace veltrane::shell
