// Claude Code's permission profile: its permission mode, the directories
// it may use besides the working one, and its tool rules.
// The adapter's record reads it; everything else finds it through
// RuntimePermissions::find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/claude/claude_adapter.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::claude {

struct ClaudePermissions {
    static constexpr std::string_view kName = kAdapterName;
    std::string mode = "inherit";
    std::vector<std::string> additional_directories;
    std::vector<std::string> allowed_tools;
    std::vector<std::string> disallowed_tools;
};

extern const PermissionProfileReader kPermissionProfile;

}  // namespace veltrane::runtime::claude
