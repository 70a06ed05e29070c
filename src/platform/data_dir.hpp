// The per-user application data directory: $XDG_DATA_HOME when it is set and
// absolute, else $HOME/.local/share, joined with the bundle identifier.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::platform {

[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_app_data_dir(
    std::string_view bundle_identifier);

}  // namespace veltrane::platform
