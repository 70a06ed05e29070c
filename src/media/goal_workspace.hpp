// Each goal's private working directory, managed by the application inside
// its data directory: goal-assistant-workspaces/<goal id>, both levels real
// directories (never links), created 0700 on first use and never removed.
// The page runs the goal's assistant there.
//
// Stateless: several calls for one goal may run at once and all answer the
// same canonical path, because an existing directory is no error and each
// level is inspected again after it was created.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::media {

inline constexpr std::string_view kGoalWorkspacesDirectory = "goal-assistant-workspaces";

// Checks the identifier before touching anything, creates what is missing
// and answers the canonical path of the goal's directory (as UTF-8 text).
[[nodiscard]] std::expected<std::string, std::string> ensure_goal_workspace(const std::filesystem::path& data_dir,
                                                                            std::string_view goal_id);

// Makes sure `path` is a real directory, creating it (0700, with missing
// parents) when nothing is there; a link, even to a directory, is refused.
[[nodiscard]] std::expected<void, std::string> ensure_goal_workspace_level(const std::filesystem::path& path);

}  // namespace veltrane::media
