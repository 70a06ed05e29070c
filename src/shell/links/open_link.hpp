// Opening a checked web link in the user's default browser.
#pragma once

#include <expected>
#include <string>

namespace veltrane::shell {

// Starts the default browser on `link` (already normalized); the message
// when it cannot be started or does not take the link.
[[nodiscard]] std::expected<void, std::string> open_url_with_system(const std::string& link);

}  // namespace veltrane::shell
