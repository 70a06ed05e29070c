// The Claude Code command line of a native conversation: stream-json on both
// streams and permission prompts over the connection, which the user's own
// arguments may not override.
#pragma once

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime::claude {

// The read-only profile of goal-assistant runs: a Claude profile with mode "plan".
bool claude_is_plan_mode(const StartRequest& request);

[[nodiscard]] ArgumentsOrRefusal claude_launch_arguments(const StartRequest& request);

}  // namespace veltrane::runtime::claude
