/*
 * Splits path text without asking the file system; the answers are views into the caller's path
 * and must not outlive it.
 */
#include "media/file_extension.hpp"

namespace veltrane::media {

std::string_view last_path_component(std::string_view path) {
    for (;;) {
        // A lone "/" is kept, which ends the loop and yields an empty name.
        if (path.ends_with('/') && path.size() > 1) {
            path.remove_suffix(1);
        } else if (path.ends_with("/.")) {
            path.remove_suffix(2);
        } else {
            break;
        }
    }
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return name;
}

std::optional<std::string_view> file_extension(std::string_view path) {
    const std::string_view name = last_path_component(path);
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace veltrane::media
