// The asset scheme's scope: which files below the data directory the page
// may load by path (the imported background images). A file is served only
// when its path lies below a scope directory (as configured, or its
// canonical path when links lead to it), names no "." or ".." step, and no
// step below the scope directory is a link.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"

namespace veltrane::shell {

struct ScopeRefusal {
    int status;  // 403 outside the scope, 404 missing or not a regular file
    std::string text;
};

struct ScopedFile {
    core::UniqueFd fd;
    std::uint64_t size = 0;
};

// `patterns` are "$APPDATA/<dir>/**" entries (checked by the configuration reader).
[[nodiscard]] std::expected<ScopedFile, ScopeRefusal> open_in_asset_scope(const std::vector<std::string>& patterns,
                                                                          const std::filesystem::path& data_dir,
                                                                          std::string_view requested_path);

}  // namespace veltrane::shell
