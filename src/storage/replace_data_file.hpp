// Replacing a small data file so that a crash at any moment leaves either
// the old content or the new one, never a mix or a truncated file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::storage {

// Writes `content` to a fresh private (0600) file beside `path`, forces it to
// stable storage, renames it over `path` and flushes the directory, so that
// the new name lasts too. The directory must exist. On failure the old file
// is untouched and the temporary file removed. Errors: "Cannot open data
// file: {}" when the temporary file cannot be made, else the system's text.
std::expected<void, std::string> replace_data_file(const std::filesystem::path& path, std::string_view content);

// fsync of a directory, so that a name just created or renamed in it lasts.
// Best effort: some file systems refuse it.
void flush_directory(const std::filesystem::path& directory);

}  // namespace veltrane::storage
