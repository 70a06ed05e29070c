/*
 * Prepares the new content under a temporary name and moves it into place with one rename. Each
 * step runs only if the one before it succeeded, and the first error number is carried to a single
 * branch that removes the temporary file. The directory flush comes last, and its outcome is not
 * reported.
 */
#include "storage/replace_data_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::storage {
namespace {

// Returns 0 or the errno of the failed write. A write may take fewer bytes than asked, so the view
// is advanced by n and the rest is tried again.
int write_fully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

void flush_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<void, std::string> replace_data_file(const std::filesystem::path& path, std::string_view content) {
    // A dot name that no reader looks for, unique per write, in the same
    // directory so that the rename stays within one file system.
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + "." + core::new_uuid_v4() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(core::fill("Cannot open data file: {}", {core::os_error_text(errno)}));
    core::UniqueFd file(fd);

    int error = write_fully(file.get(), content);
    // The flush must precede the rename, or a crash could leave the new name on content that never
    // reached the disk.
    if (error == 0) error = fsync_retrying(file.get());
    file.reset();
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(core::os_error_text(error));
    }
    flush_directory(path.parent_path());
    return {};
}

}  // namespace veltrane::storage
