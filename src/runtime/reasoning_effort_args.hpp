// The selected reasoning effort turned into the tool's arguments, and the
// refusal of user arguments that would set the model or the effort.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime {

// No effort or "inherit" gives nothing for every adapter; else the
// adapter's record judges the effort.
[[nodiscard]] ArgumentsOrRefusal reasoning_effort_args(std::string_view adapter,
                                                       const std::optional<std::string>& effort,
                                                       const ArgumentList& user_arguments);

// By the adapter's record (only Codex and Claude Code have such flags): the
// first user argument that sets the model, a profile or the effort itself.
[[nodiscard]] CheckResult check_effort_conflicts(std::string_view adapter, const ArgumentList& user_arguments);

// The refusal of a user argument that conflicts with the reasoning effort.
std::string effort_conflict(std::string_view flag);

}  // namespace veltrane::runtime
