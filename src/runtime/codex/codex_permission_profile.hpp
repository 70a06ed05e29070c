// Codex's permission profile: its sandbox, its network access and the
// directories it may write besides the working one.
// The adapter's record reads it; everything else finds it through
// RuntimePermissions::find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/codex/codex_adapter.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::codex {

struct CodexPermissions {
    static constexpr std::string_view kName = kAdapterName;
    std::string sandbox = "inherit";
    std::string network = "inherit";
    std::vector<std::string> additional_directories;
};

extern const PermissionProfileReader kPermissionProfile;

}  // namespace veltrane::runtime::codex
