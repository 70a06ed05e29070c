#pragma once

#include <string_view>

namespace veltrane::shell {

// The content type served for a file, by its extension (letters in any case);
// "application/octet-stream" for anything unknown.
std::string_view content_type_for_path(std::string_view path);

}  // namespace veltrane::shell
