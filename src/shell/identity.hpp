#pragma once

#include <string_view>

namespace veltrane::shell {

inline constexpr std::string_view kProductName = "Veltrane";
inline constexpr std::string_view kBundleIdentifier = "dev.veltrane.app";

}  // namespace veltrane::shell
