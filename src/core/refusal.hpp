#pragma once
// A failure whose message the caller shows as it is.

#include <expected>
#include <string>
#include <string_view>

namespace veltrane::core {

inline std::unexpected<std::string> refuse(std::string_view message) {
    return std::unexpected(std::string(message));
}

}  // namespace veltrane::core
