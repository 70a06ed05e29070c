#pragma once

#include <string_view>

namespace veltrane::shell {

inline constexpr std::string_view kProductName = "Veltrane";
inline constexpr std::string_view kBundleIdentifier = "dev.veltrane.app";
// The identifier under which the previous brand kept its data (migrated once).
inline constexpr std::string_view kPreviousBundleIdentifier = "dev.lumentarium.app";

}  // namespace veltrane::shell
