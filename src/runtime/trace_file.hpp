// Trace files: traces/<task>/<run>/<member>.jsonl under the data directory,
// one RuntimeEvent per line, each line forced to stable storage.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::runtime {

// Checks the three identifiers (task, run, member), creates the run's
// directory (0700, parents too) and returns the member's file path. Does not
// open the file.
std::expected<std::filesystem::path, std::string> trace_file_path(const std::filesystem::path& data_dir,
                                                                  std::string_view task_id, std::string_view run_id,
                                                                  std::string_view member_id);

// Appends `line` (ending with its line feed) to `fd`, opened for appending,
// with one write, then fsyncs. A failed or short write is cut back to the
// file's earlier length, so the file never keeps a fragment that the next
// line would be glued onto. The error is an errno value (0 for a short write
// without one).
std::expected<void, int> append_trace_line(int fd, std::string_view line);

}  // namespace veltrane::runtime
