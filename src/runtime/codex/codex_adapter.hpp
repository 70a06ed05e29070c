// The record of the codex adapter (Codex and TraeX app servers).
#pragma once

#include <string_view>

#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime::codex {

inline constexpr std::string_view kAdapterName = "codex";

const AgentAdapter& adapter();

}  // namespace veltrane::runtime::codex
