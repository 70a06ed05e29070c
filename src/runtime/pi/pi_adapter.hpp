// The record of the pi adapter (Pi in RPC mode).
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::pi {

inline constexpr std::string_view kAdapterName = "pi";

const AgentAdapter& adapter();

}  // namespace veltrane::runtime::pi
