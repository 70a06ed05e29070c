/*
 * Passes the link unchanged to the platform's default handler and maps its failure to a fixed
 * user-facing sentence; a failure other than `cannot_start` gets the message after the switch.
 */
#include "shell/links/open_link.hpp"

#include "platform/default_handler.hpp"

namespace veltrane::shell {

std::expected<void, std::string> open_url_with_system(const std::string& link) {
    const auto opened = platform::open_with_default_handler(link);
    if (opened) return {};
    switch (opened.error()) {
        case platform::LaunchFailure::cannot_start: return std::unexpected("Could not start the default browser.");
        case platform::LaunchFailure::refused: break;
    }
    return std::unexpected("The default browser could not open this link.");
}

}  // namespace veltrane::shell
