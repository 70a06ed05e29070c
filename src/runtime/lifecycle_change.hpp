// The run manager's side of an update install and of the restart after it:
// both may only proceed with no local turn live and no launch under way,
// and with every idle agent connection closed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "runtime/lifecycle_gate.hpp"
#include "runtime/runtime_manager.hpp"

namespace veltrane::runtime {

inline constexpr std::string_view kLifecycleGateTaken =
    "A local task is starting or an app update is in progress. Try again later.";
inline constexpr std::string_view kRuntimeStateUnconfirmed =
    "The local runtime state could not be confirmed. The app was not installed or restarted.";
inline constexpr std::string_view kTurnsStillLive =
    "Local tasks are still running or stopping. Wait for them to finish before installing or restarting the app.";

// Tries the lifecycle gate (never waits), makes sure the table of live
// turns is empty, then closes every agent connection (up to 4 s each) while
// holding the gate. The held gate, or the refusal with the gate free again.
[[nodiscard]] std::expected<LifecycleGate::Guard, std::string> prepare_lifecycle_change(RuntimeManager& manager,
                                                                                        LifecycleGate::Holder holder);

}  // namespace veltrane::runtime
