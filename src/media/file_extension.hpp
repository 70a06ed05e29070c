// The extension of a file name, as the image and preview rules read it.
#pragma once

#include <optional>
#include <string_view>

namespace veltrane::media {

// The text after the last "." of the path's last component (trailing "/" and
// "/." are path syntax); none for a name without a dot, one whose only dot
// leads it (".tiff"), "..", or a path without a last component; empty for a
// name ending in a dot ("scan.").
std::optional<std::string_view> file_extension(std::string_view path);

}  // namespace veltrane::media
