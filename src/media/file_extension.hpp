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

// The path's last component with the same path syntax passed over; empty
// for "", "/", "." and a path whose last component is "..".
std::string_view last_path_component(std::string_view path);

}  // namespace veltrane::media
