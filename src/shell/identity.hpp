#pragma once

#include <string_view>

namespace veltrane::shell {

// The identifier under which the previous brand kept its data (migrated once).
// The application's own identity comes from config/app.json.
inline constexpr std::string_view kPreviousBundleIdentifier = "dev.lumentarium.app";

}  // namespace veltrane::shell
