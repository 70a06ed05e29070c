#pragma once

#include <string_view>

namespace veltrane::core {

// The application's own version, as it introduces itself to peers and to the update check.
inline constexpr std::string_view kAppVersion = "0.7.2";

}  // namespace veltrane::core
