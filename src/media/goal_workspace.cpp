/*
 * Prepares one goal's directory beneath the data directory and answers its resolved path. The
 * identifier is checked, the data directory resolved, the two levels made from the outside in, and
 * the result resolved once more and compared with the expected parent. The data directory itself
 * must already exist, since resolving it comes before anything is created.
 */
#include "media/goal_workspace.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/data_files.hpp"
#include "core/text.hpp"

namespace veltrane::media {

namespace {

constexpr std::string_view kNotADirectory = "Goal assistant workspace must be a directory, not a symlink";

std::string inspect_error(int error) {
    return core::fill("Cannot inspect goal assistant workspace: {}", {core::os_error_text(error)});
}

// Keeps the error number, so each caller can put its own words before the system's text.
[[nodiscard]] std::expected<std::filesystem::path, int> canonical_form(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error) return std::unexpected(error.value());
    return resolved;
}

}  // namespace

std::expected<void, std::string> ensure_goal_workspace_level(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Only a missing entry leads to creation; other failures, such as a denied parent, are
        // reported as they are.
        if (errno != ENOENT) return std::unexpected(inspect_error(errno));
        if (auto created = core::ensure_private_directory(path); !created) return created;
    } else if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(std::string(kNotADirectory));
    }
    // Again, now that it exists: whoever made it, it must be a directory.
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(inspect_error(errno));
    if (!S_ISDIR(status.st_mode)) return std::unexpected(std::string(kNotADirectory));
    return {};
}

std::expected<std::string, std::string> ensure_goal_workspace(const std::filesystem::path& data_dir,
                                                              std::string_view goal_id) {
    // Must come before the identifier is used as a path component: in std::filesystem, joining a
    // base with an absolute path drops the base.
    if (auto valid = core::validate_record_id(goal_id); !valid) return std::unexpected(std::move(valid.error()));
    // Links on the way to the data directory are accepted by resolving them here. The parent
    // comparison at the end also depends on `base` starting from a canonical path.
    auto storage = canonical_form(data_dir);
    if (!storage) {
        return std::unexpected(core::fill("Cannot resolve app storage: {}", {core::os_error_text(storage.error())}));
    }
    const std::filesystem::path base = *storage / kGoalWorkspacesDirectory;
    // The outer level is inspected before the inner one, so that a link standing there is refused
    // before a goal directory is created through it.
    if (auto level = ensure_goal_workspace_level(base); !level) return std::unexpected(std::move(level.error()));
    const std::filesystem::path target = base / goal_id;
    if (auto level = ensure_goal_workspace_level(target); !level) return std::unexpected(std::move(level.error()));
    auto resolved = canonical_form(target);
    if (!resolved) {
        return std::unexpected(
            core::fill("Cannot resolve goal assistant workspace: {}", {core::os_error_text(resolved.error())}));
    }
    // A level swapped for a link after it was inspected would resolve elsewhere.
    if (!resolved->has_parent_path() || resolved->parent_path() != base) {
        return std::unexpected(std::string("Goal assistant workspace escaped app storage"));
    }
    return core::utf8_lossy(resolved->native());
}

}  // namespace veltrane::media
