// Handing a link to the user's default application for its scheme (the
// browser for web links), through GIO's registry of handlers.
#pragma once

#include <expected>
#include <string>

namespace veltrane::platform {

enum class LaunchFailure {
    cannot_start,  // no handler is registered, or it could not be started
    refused,       // the handler was reached but did not take the link
};

// Starts the default handler of the link's scheme with the link as exactly
// one argument (never through a shell) and returns once it has started.
[[nodiscard]] std::expected<void, LaunchFailure> open_with_default_handler(const std::string& uri);

}  // namespace veltrane::platform
