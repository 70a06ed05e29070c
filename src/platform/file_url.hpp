// Local paths of file links ("file:///home/me/a%20b.txt"), as the clipboard
// carries copied files.
#pragma once

#include <expected>
#include <string>

namespace veltrane::platform {

enum class FileUrlProblem {
    invalid,        // not an absolute URL at all
    not_a_file,     // another scheme
    no_local_path,  // a file link without a path on this machine (another host, undecodable)
};

// The path a file link names (percent-escapes decoded, bytes as they are).
[[nodiscard]] std::expected<std::string, FileUrlProblem> local_path_of_file_url(const std::string& url);

}  // namespace veltrane::platform
