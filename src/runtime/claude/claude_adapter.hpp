// The record of the claude adapter (Claude Code in stream-json mode).
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::claude {

inline constexpr std::string_view kAdapterName = "claude";

const AgentAdapter& adapter();

}  // namespace veltrane::runtime::claude
