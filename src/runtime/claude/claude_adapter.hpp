// The record of the claude adapter (Claude Code in stream-json mode).
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::claude {

inline constexpr std::string_view kAdapterName = "claude";

const AgentAdapter& adapter();

// The first user argument that sets one of Claude Code's permission flags,
// or "--"; the pi, kimi and generic records refuse the same.
[[nodiscard]] CheckResult permission_flag_conflicts(const ArgumentList& user_arguments);

}  // namespace veltrane::runtime::claude
