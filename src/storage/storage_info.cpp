/*
 * Adds up the file sizes below the data directory and reports the sum with the path as a small
 * JSON text. The top directory is opened once and its descriptor handed to a walk that calls
 * itself for each subdirectory and gives up at the first error it cannot skip. Entries are reached
 * through their parent's descriptor and not by full path, so renaming a parent during the walk
 * does not mislead it.
 */
#include "storage/storage_info.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/json_object_writer.hpp"
#include "core/text.hpp"

namespace veltrane::storage {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Walks the open directory `fd` (taken over); one open directory per level.
[[nodiscard]] std::expected<std::uint64_t, int> walk(int fd) {
    DirHandle dir(::fdopendir(fd));
    if (!dir) {
        // A failed fdopendir leaves the descriptor with us, so it is closed here, after errno is
        // saved from being overwritten. On success closedir closes it.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    std::uint64_t total = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(errno);
            return total;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // removed since the listing
            return std::unexpected(errno);
        }
        if (S_ISLNK(info.st_mode)) continue;
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW covers the moment since fstatat: if the entry has become a link, the open
            // fails and the walk ends with that error.
            const int child = ::openat(::dirfd(dir.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                if (errno == ENOENT) continue;
                return std::unexpected(errno);
            }
            auto below = walk(child);
            if (!below) return below;
            total += *below;
            continue;
        }
        // This is the length of the content, not the disk blocks used, and a file with two hard
        // links below the directory counts twice.
        total += static_cast<std::uint64_t>(info.st_size);
    }
}

}  // namespace

std::expected<std::uint64_t, int> storage_directory_size(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return walk(fd);
}

std::expected<std::string, std::string> storage_info_blocking(const std::filesystem::path& data_dir) {
    auto bytes = storage_directory_size(data_dir);
    if (!bytes) return std::unexpected(core::os_error_text(bytes.error()));
    std::string info;
    core::JsonObjectWriter object(info);
    object.string("path", core::utf8_lossy(data_dir.native()));
    object.key("bytes") += std::to_string(*bytes);
    object.end();
    return info;
}

}  // namespace veltrane::storage
