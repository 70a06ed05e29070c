/*
 * Creates directories, opens files and replaces files for data kept on disk, and builds the paths
 * of traces. Calls that take a data directory and a relative path go through the descriptor-based
 * walk in file_io, which refuses links; the single-path directory call works on plain path names
 * instead. Low-level errors are turned into message text here, so callers get strings rather than
 * errno values.
 */
#include "core/data_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"

namespace veltrane::core {

// Neither '.' nor '/' passes, so a valid identifier cannot be ".." or add a level to a path built
// from it.
std::expected<void, std::string> validate_record_id(std::string_view id) {
    if (id.empty() || id.size() > 128) return std::unexpected(std::string(kInvalidRecordId));
    for (const char c : id) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        if (!allowed) return std::unexpected(std::string(kInvalidRecordId));
    }
    return {};
}

namespace {

std::string directory_error(int error_number) {
    return fill("Cannot create data directory: {}", {os_error_text(error_number)});
}

// mkdir that treats a directory made meanwhile by someone else as success.
int make_one_directory(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    const int error = errno;
    if (error == EEXIST) {
        // stat follows links, so a link to a directory counts as one here; a regular file under
        // that name leaves EEXIST as the result.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    }
    return error;
}

}  // namespace

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& path) {
    int error = make_one_directory(path);
    if (error == 0) return {};
    // Only ENOENT says that an ancestor is missing; creating parents would not cure another error.
    if (error != ENOENT) return std::unexpected(directory_error(error));

    // Create the missing ancestors from the top down, then the directory.
    std::vector<std::filesystem::path> missing;
    // Ends at the first ancestor that exists, at the root, which is its own parent, or when a
    // relative path runs out. For /a/b/c/d with only /a present, the list becomes /a/b/c, /a/b.
    for (auto ancestor = path.parent_path(); !ancestor.empty() && ancestor != ancestor.parent_path();
         ancestor = ancestor.parent_path()) {
        struct stat info {};
        if (::stat(ancestor.c_str(), &info) == 0) break;
        missing.push_back(ancestor);
    }
    // The list runs from the deepest up, and mkdir needs the parent first, hence the reverse
    // order.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if ((error = make_one_directory(*it)) != 0) return std::unexpected(directory_error(error));
    }
    if ((error = make_one_directory(path)) != 0) return std::unexpected(directory_error(error));
    return {};
}

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& data_dir,
                                                          const std::filesystem::path& relative) {
    auto opened = open_directory_beneath(data_dir, relative, /*create=*/true);
    if (!opened) return std::unexpected(fill("Cannot create data directory: {}", {opened.error().describe()}));
    return {};
}

std::expected<UniqueFd, std::string> open_data_file(const std::filesystem::path& data_dir,
                                                    const std::filesystem::path& relative, bool append) {
    auto file = open_file_beneath(data_dir, relative, append ? FileAccess::append : FileAccess::truncate);
    if (!file) return std::unexpected(fill("Cannot open data file: {}", {file.error().describe()}));
    return std::move(*file);
}

std::expected<UniqueFd, std::string> open_data_file(const std::filesystem::path& path, bool append) {
    // A bare file name has an empty parent path, which cannot be opened, so "." stands in for it.
    // The directory part serves as the root of the walk, so links within it are followed.
    const auto directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return open_data_file(directory, path.filename(), append);
}

std::filesystem::path join_path_owned(const std::filesystem::path& base, std::string name) {
    return base / std::move(name);
}

std::expected<void, std::string> replace_data_file(const std::filesystem::path& path, std::string_view content) {
    // A dot name that no reader looks for, unique per write, in the same
    // directory so that the rename stays within one file system.
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + "." + new_uuid_v4() + ".tmp");
    UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(fill("Cannot open data file: {}", {os_error_text(errno)}));

    auto written = write_all(file.get(), content);
    // The content must be on disk before the rename, or a crash could leave the final name on a
    // file whose data never arrived.
    if (written) written = sync_file(file.get());
    file.reset();
    // The rename's errno is stored at once, before the unlink below can overwrite it.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = std::unexpected(errno);
    if (!written) {
        ::unlink(temporary.c_str());
        return std::unexpected(os_error_text(written.error()));
    }
    // The rename has already taken effect, so a failed flush is not reported as a failed write.
    flush_directory(path.parent_path());
    return {};
}

std::filesystem::path trace_relative_path(std::string_view task_id, std::string_view run_id,
                                          std::string_view member_id) {
    // Task t1, run r1 and member m1 give traces/t1/r1/m1.jsonl. An identifier with a leading '/'
    // would discard the parts joined before it.
    auto run_dir = join_path_owned(join_path_owned("traces", std::string(task_id)), std::string(run_id));
    return join_path_owned(run_dir, fill("{}.jsonl", {member_id}));
}

std::filesystem::path trace_path(const std::filesystem::path& data_dir, std::string_view task_id,
                                 std::string_view run_id, std::string_view member_id) {
    return data_dir / trace_relative_path(task_id, run_id, member_id);
}

}  // namespace veltrane::core
