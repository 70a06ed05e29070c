// The test adapter "test-line": a long-lived connection to the fake agent
// script tests/runtime/test_adapter/line-agent, speaking a tiny line protocol
// (plain commands in, JSON lines out). It exists so that the run manager's
// native connections run end to end in tests, through the same shared
// machinery as the real adapters (AgentInput, the capped line reader,
// emit_line, the permission lines). It is compiled into test programs only.
#pragma once

#include <filesystem>
#include <string_view>

#include "runtime/native/native_adapters.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

inline constexpr std::string_view kLineAgentAdapter = "test-line";

// Adds the adapter to the table of native adapters (idempotent).
void register_line_agent_adapter();

std::filesystem::path line_agent_script();

}  // namespace veltrane::testing
