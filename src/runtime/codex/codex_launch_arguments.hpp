// The Codex app-server command line (also used for TraeX). The user may only
// adjust Codex's own configuration; messages, sessions, directories and
// permissions travel in the connection's requests.
#pragma once

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime::codex {

struct CodexUserArguments {
    ArgumentList profile;  // "--profile" and a name, per given profile
    ArgumentList other;    // "-c" overrides, "--enable"/"--disable", "--strict-config"
};

// Checks the runtime's configured arguments and sorts the accepted ones.
[[nodiscard]] std::expected<CodexUserArguments, std::string> codex_validate_launch_args(const StartRequest& request);

// The profile arguments, "app-server --listen stdio://", the other
// arguments, and in a restricted goal-assistant run a read-only sandbox
// with approvals off.
[[nodiscard]] ArgumentsOrRefusal codex_launch_arguments(const StartRequest& request);

}  // namespace veltrane::runtime::codex
