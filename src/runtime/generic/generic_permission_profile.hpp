// A generic runtime's permission profile: the arguments that give the tool
// its permissions in place of the tool's own way (see UnprofiledAccess).
// The adapter's record reads it; everything else finds it through
// RuntimePermissions::find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/generic/generic_adapter.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::generic {

struct GenericPermissions {
    static constexpr std::string_view kName = kAdapterName;
    std::vector<std::string> args;
};

extern const PermissionProfileReader kPermissionProfile;

}  // namespace veltrane::runtime::generic
