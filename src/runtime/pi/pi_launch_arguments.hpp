// The Pi command line in RPC mode. The application manages Pi's mode, model,
// provider and session; the user may add only flags from a fixed list.
#pragma once

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime::pi {

// True when the configured arguments hold "--no-tools", or "--tools" followed
// by a comma list of only read, grep, find and ls.
bool pi_read_only_tools(const ArgumentList& configured_arguments);

[[nodiscard]] ArgumentsOrRefusal pi_launch_arguments(const StartRequest& request);

}  // namespace veltrane::runtime::pi
