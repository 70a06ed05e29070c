// Exporting one task as the page holds it: a new pretty-printed JSON file
// under `exports` in the data directory, named after the task and a UUID.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/json.hpp"

namespace veltrane::storage {

// The new file's path as text. A file left half-written by a failed write
// or flush is removed, so every file under `exports` is a whole export.
[[nodiscard]] std::expected<std::string, std::string> export_task_file(const std::filesystem::path& data_dir,
                                                                       const core::Json& task);

// "Export failed: {}"
std::string export_failed_error(int error_number);

}  // namespace veltrane::storage
