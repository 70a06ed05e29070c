// The record of the kimi adapter (Kimi over the Agent Client Protocol).
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::kimi {

inline constexpr std::string_view kAdapterName = "kimi";

const AgentAdapter& adapter();

}  // namespace veltrane::runtime::kimi
