// Finding agent tools: the search path every child process gets, and the
// resolution of a runtime's executable text to one executable file.
//
// Agent tools often live outside the PATH a desktop application inherits
// (per-user installers, Homebrew, Node version managers), so the search path
// adds those places. Nothing here keeps state: each call reads PATH, HOME and
// the Node version directories afresh, so a tool installed while the
// application runs is found on the next call. Paths are byte strings.
//
// Only absolute directories enter the search path, and a relative executable
// path is made absolute when it is resolved: what was checked is what runs,
// whatever the working directory of the child.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/process/child_process.hpp"

namespace veltrane::discovery {

// The PATH value of every child process: the inherited PATH, the home tool
// directories, the system directories, then the `bin` of each installed Node
// version; duplicates and relative entries left out, joined with ':'.
std::string extended_search_path();

// The same, for a given PATH and HOME (absent = unset).
std::string build_extended_search_path(std::optional<std::string_view> inherited_path,
                                       std::optional<std::string_view> home);

// Sets PATH in the child's environment; pass the result of extended_search_path().
void set_command_path(core::SpawnOptions& command, std::string search_path);

// The executable file that the runtime text names (a bare name searched in
// the extended search path, a path, or a path beginning with "~/"), or the
// message to show as it stands.
[[nodiscard]] std::expected<std::string, std::string> resolve_runtime_executable(std::string_view executable);

// An existing regular file (links followed) with at least one execute bit.
bool is_executable_file(const std::string& path);

// `directory` joined with `relative`: one '/' between them unless `directory`
// already ends with one; an absolute `relative` stands alone.
std::string join_path(std::string_view directory, std::string_view relative);

}  // namespace veltrane::discovery
