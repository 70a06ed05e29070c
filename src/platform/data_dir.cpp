/*
 * Builds the application's data path from the environment alone; nothing on disk is checked or
 * created.
 */
#include "platform/data_dir.hpp"

#include <cstdlib>

namespace veltrane::platform {

std::expected<std::filesystem::path, std::string> resolve_app_data_dir(std::string_view bundle_identifier) {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative value counts as unset: "data" falls through to HOME.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::unexpected(std::string("unknown path"));
        base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / std::string(bundle_identifier);
}

}  // namespace veltrane::platform
