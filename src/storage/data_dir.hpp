// Rules shared by every place that writes under the data directory: the
// identifier rule, private directories, private data files and name joins.
// Stateless and safe from any thread; failures are one user-facing message.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace veltrane::storage {

inline constexpr std::string_view kInvalidRecordId = "Invalid task, run or member identifier";

// 1 to 128 bytes of A-Z, a-z, 0-9, '-' and '_'. Identifiers that pass are
// used as file names and SQL parameters as they stand.
std::expected<void, std::string> validate_record_id(std::string_view id);

// Creates `path` and its missing ancestors with mode 0700 (umask applies);
// an existing directory is accepted and keeps its mode.
std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& path);

// Opens `path` write-only and close-on-exec, creating it with mode 0600;
// `append` keeps the content, otherwise it is truncated. Never exclusive.
std::expected<core::UniqueFd, std::string> open_data_file(const std::filesystem::path& path, bool append);

// The platform's path join: '/' inserted unless `base` ends with one; a
// name that begins with '/' replaces the base.
std::filesystem::path join_path_owned(const std::filesystem::path& base, std::string name);

}  // namespace veltrane::storage
