/*
 * Implements identifier checking, directory creation, file opening and path joining over plain
 * POSIX calls, keeping no state between calls; system errors become messages that carry the
 * operating system's text.
 */
#include "storage/data_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/text.hpp"

namespace veltrane::storage {

std::expected<void, std::string> validate_record_id(std::string_view id) {
    if (id.empty() || id.size() > 128) return std::unexpected(std::string(kInvalidRecordId));
    for (const char c : id) {
        // Dots and slashes are not in the set, so "run-1" passes while "..", "a/b" and any
        // non-ASCII byte are refused.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        if (!allowed) return std::unexpected(std::string(kInvalidRecordId));
    }
    return {};
}

namespace {

std::string directory_error(int error_number) {
    return core::fill("Cannot create data directory: {}", {core::os_error_text(error_number)});
}

// mkdir that treats a directory made meanwhile by someone else as success.
int make_one_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    // Saved at once because the stat call below may overwrite errno.
    const int error = errno;
    if (error == EEXIST) {
        struct stat info {};
        // stat follows links, so a link to a directory counts as an existing directory.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    }
    return error;
}

}  // namespace

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& path) {
    // Tried directly first, since the parent usually exists; only ENOENT, a missing ancestor,
    // leads to the longer way.
    int error = make_one_directory(path);
    if (error == 0) return {};
    if (error != ENOENT) return std::unexpected(directory_error(error));

    // Create the missing ancestors from the top down, then the directory.
    std::vector<std::filesystem::path> missing;
    // Collects from the bottom up until an ancestor exists: for /a/b/c/d with only /a present,
    // `missing` is /a/b/c, /a/b, and the reverse loop creates /a/b first. The conditions end the
    // walk at an empty parent of a relative path and at the root, which is its own parent.
    for (auto ancestor = path.parent_path(); !ancestor.empty() && ancestor != ancestor.parent_path();
         ancestor = ancestor.parent_path()) {
        struct stat info {};
        if (::stat(ancestor.c_str(), &info) == 0) break;
        missing.push_back(ancestor);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if ((error = make_one_directory(*it)) != 0) return std::unexpected(directory_error(error));
    }
    if ((error = make_one_directory(path)) != 0) return std::unexpected(directory_error(error));
    return {};
}

std::expected<core::UniqueFd, std::string> open_data_file(const std::filesystem::path& path, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    // The mode applies only when the file is created; an existing file keeps its permissions.
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return std::unexpected(core::fill("Cannot open data file: {}", {core::os_error_text(errno)}));
    return core::UniqueFd(fd);
}

std::filesystem::path join_path_owned(const std::filesystem::path& base, std::string name) {
    return base / std::move(name);
}

}  // namespace veltrane::storage
