#include "platform/default_handler.hpp"

#include <gio/gio.h>

namespace veltrane::platform {

std::expected<void, LaunchFailure> open_with_default_handler(const std::string& uri) {
    GError* error = nullptr;
    // GIO finds the handler registered for the scheme and passes the URI as
    // one argument in place of the handler's %u or %U.
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    const bool not_started = error->domain == G_SPAWN_ERROR ||
                             (error->domain == G_IO_ERROR &&
                              (error->code == G_IO_ERROR_NOT_SUPPORTED || error->code == G_IO_ERROR_NOT_FOUND));
    g_error_free(error);
    return std::unexpected(not_started ? LaunchFailure::cannot_start : LaunchFailure::refused);
}

}  // namespace veltrane::platform
