// Rules shared by every place that writes under the data directory: the
// identifier rule, private directories, private data files, name joins, the
// atomic replacement of a small file, and where a run's trace lives.
// Stateless and safe from any thread; failures are one user-facing message.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace veltrane::core {

inline constexpr std::string_view kInvalidRecordId = "Invalid task, run or member identifier";

// 1 to 128 bytes of A-Z, a-z, 0-9, '-' and '_'. Identifiers that pass are
// used as file names and SQL parameters as they stand.
[[nodiscard]] std::expected<void, std::string> validate_record_id(std::string_view id);

// Creates `path` and its missing ancestors with mode 0700 (umask applies);
// an existing directory is accepted and keeps its mode.
[[nodiscard]] std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& path);

// The same beneath the data directory: no component of `relative` may be a
// symbolic link ("Cannot create data directory: <path> is a symbolic link
// (not followed)"), so nothing planted there leads outside.
[[nodiscard]] std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& data_dir,
                                                                        const std::filesystem::path& relative);

// Opens `path` write-only and close-on-exec, creating it with mode 0600;
// `append` keeps the content, otherwise it is truncated. Never exclusive.
// Never blocks and never follows a link at `path` itself: a link, pipe,
// socket or device there is refused ("Cannot open data file: <path> is not a
// regular file").
[[nodiscard]] std::expected<UniqueFd, std::string> open_data_file(const std::filesystem::path& path, bool append);

// The same for `relative` beneath the data directory, following no link in
// any of its components.
[[nodiscard]] std::expected<UniqueFd, std::string> open_data_file(const std::filesystem::path& data_dir,
                                                                  const std::filesystem::path& relative, bool append);

// The platform's path join: '/' inserted unless `base` ends with one; a
// name that begins with '/' replaces the base.
std::filesystem::path join_path_owned(const std::filesystem::path& base, std::string name);

// Writes `content` to a fresh private (0600) file beside `path`, forces it to
// stable storage, renames it over `path` and flushes the directory, so that
// a crash at any moment leaves the old content or the new one, never a mix.
// The directory must exist. On failure the old file is untouched and the
// temporary file removed. Errors: "Cannot open data file: {}" when the
// temporary file cannot be made, else the system's text.
[[nodiscard]] std::expected<void, std::string> replace_data_file(const std::filesystem::path& path,
                                                                 std::string_view content);

// traces/<task>/<run>/<member>.jsonl under the data directory: the one place
// that says where a member's trace of a run lives, for its writer and its
// readers. The identifiers must have been validated.
std::filesystem::path trace_path(const std::filesystem::path& data_dir, std::string_view task_id,
                                 std::string_view run_id, std::string_view member_id);
// The same path relative to the data directory.
std::filesystem::path trace_relative_path(std::string_view task_id, std::string_view run_id,
                                          std::string_view member_id);

}  // namespace veltrane::core
