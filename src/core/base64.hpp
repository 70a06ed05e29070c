#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace veltrane::core {

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace veltrane::core
