// Adding input to a running turn (`steer_run`): the checks against the
// table of live turns, then the turn's agent connection takes the text
// through its `steer` (which may wait for the tool's acknowledgement, so
// this runs on the blocking pool, with no lock held during the call).
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "runtime/live_turns.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kMaxAddedInputBytes = 1024 * 1024;

// The input reaches the connection exactly as given (not trimmed).
[[nodiscard]] std::expected<void, std::string> steer_run_blocking(LiveTurns& live_turns, const std::string& run_id,
                                                                  const std::string& member_id, std::string input);

}  // namespace veltrane::runtime
