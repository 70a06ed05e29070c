// Where the application keeps its data and how many bytes that data holds.
// Reads the file system only: no database, no lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace veltrane::storage {

// The sum of the sizes of every entry below `directory` that is not a
// directory, symbolic links left out and never followed; the error number
// of the first failure. An entry that vanishes between the listing and its
// inspection (a journal deleted meanwhile) is skipped.
[[nodiscard]] std::expected<std::uint64_t, int> storage_directory_size(const std::filesystem::path& directory);

// {"path":"<data dir>","bytes":N}, or the system's error text alone.
[[nodiscard]] std::expected<std::string, std::string> storage_info_blocking(const std::filesystem::path& data_dir);

}  // namespace veltrane::storage
