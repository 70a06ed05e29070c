// The record of the generic adapter: any other command-line agent, run once
// per turn with the prompt in its arguments.
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::generic {

inline constexpr std::string_view kAdapterName = "generic";

const AgentAdapter& adapter();

// The adapter is generic and the runtime has no generic permission profile.
bool is_generic_without_profile(const RuntimeConfig& runtime);

}  // namespace veltrane::runtime::generic
