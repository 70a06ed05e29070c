// Admission of a turn, the first half of `start_run`: identifier checks,
// the refusals (exiting application, a member that already has a turn, a
// full table) and the pending entry that the launch job then owns.
#pragma once

#include <expected>
#include <string>

#include "runtime/live_turns.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_manager.hpp"

namespace veltrane::runtime {

inline constexpr std::string_view kShuttingDown = "Runtime manager is shutting down; input was not launched";
inline constexpr std::string_view kMemberBusy = "This member already has a pending or active turn";
inline constexpr std::string_view kTooManyTurns = "Maximum of 16 pending or active turns reached";
inline constexpr std::string_view kProcessManagerUnavailable = "Process manager unavailable";

// taskId, runId, memberId and the runtime id, in that order, under the
// identifier rule; the first failure's message.
[[nodiscard]] std::expected<void, std::string> validate_request_ids(const StartRequest& request);

// Checks taskId, runId, memberId and the runtime id, then enters a pending
// LiveTurn under "runId:memberId" and answers the claim on it.
[[nodiscard]] std::expected<StartupReservation, std::string> admit_turn(const RuntimeManager& manager,
                                                                        const StartRequest& request);

}  // namespace veltrane::runtime
