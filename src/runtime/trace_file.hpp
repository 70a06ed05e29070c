// Trace files (core::trace_path), one RuntimeEvent per line, each line
// appended durably (core::append_line_durably).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::runtime {

// Checks the three identifiers (task, run, member), creates the run's
// directory (0700, parents too, none of them a symbolic link) and returns the
// member's file path. Does not open the file.
[[nodiscard]] std::expected<std::filesystem::path, std::string> trace_file_path(const std::filesystem::path& data_dir,
                                                                  std::string_view task_id, std::string_view run_id,
                                                                  std::string_view member_id);

}  // namespace veltrane::runtime
