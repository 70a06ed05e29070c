// Permission profiles turned into the tool's arguments, and the refusal of
// user arguments that would set permissions themselves.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime {

// Looks only at the profile part of the runtime's own adapter (through its
// record); a runtime without permissions has all four parts absent.
[[nodiscard]] ArgumentsOrRefusal permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments);

// The refusal of a user argument that conflicts with access permissions.
std::string permission_conflict(std::string_view flag);

// At most 128 entries, each at most 4096 bytes, none holding a NUL byte.
[[nodiscard]] CheckResult check_permission_list(const std::vector<std::string>& entries);

// The list rule, then each entry an existing absolute directory as stored.
[[nodiscard]] CheckResult check_permission_directories(const std::vector<std::string>& entries);

// Refuses a rule that is blank, begins with '-' or holds a line break.
[[nodiscard]] CheckResult check_tool_rules(const std::vector<std::string>& allowed,
                                           const std::vector<std::string>& disallowed);

}  // namespace veltrane::runtime
