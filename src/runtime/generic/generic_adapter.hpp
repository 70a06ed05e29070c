// The record of the generic adapter: any other command-line agent, run once
// per turn with the prompt in its arguments.
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::generic {

inline constexpr std::string_view kAdapterName = "generic";

const AgentAdapter& adapter();

}  // namespace veltrane::runtime::generic
