// Kimi's permission profile: whether its tool requests are approved by
// themselves ("auto") or asked of the person ("manual").
// The adapter's record reads it; everything else finds it through
// RuntimePermissions::find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/kimi/kimi_adapter.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::kimi {

struct KimiPermissions {
    static constexpr std::string_view kName = kAdapterName;
    std::string mode;  // required: unlike the other profiles it has no default
};

extern const PermissionProfileReader kPermissionProfile;

}  // namespace veltrane::runtime::kimi
