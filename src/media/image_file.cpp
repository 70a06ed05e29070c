/*
 * Loads a whole regular file into a string. The path is looked at and opened, then the
 * descriptor's own status sets the first read size. The same string goes back to the reading
 * helper with a growing capacity until a read leaves it short or the capacity is one byte over the
 * limit.
 */
#include "media/image_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/file_io.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::media {

namespace {

// Reads into `bytes` from its current size up to `capacity`; false on a read error.
bool read_more(int fd, std::string& bytes, std::size_t capacity) {
    const std::size_t before = bytes.size();
    bool failed = false;
    bytes.resize_and_overwrite(capacity, [&](char* out, std::size_t size) {
        // The first `before` bytes survive the resize, so new bytes go after them. On an error the
        // old length is returned, which leaves the string valid.
        auto filled = core::read_up_to(fd, out + before, size - before);
        failed = !filled;
        return before + (filled ? *filled : 0);
    });
    return !failed;
}

}  // namespace

std::expected<std::string, ImageFileFailure> read_image_bytes(const std::filesystem::path& path, LastLink last_link,
                                                              std::uint64_t limit) {
    const bool refuse_link = last_link == LastLink::refuse;
    struct stat seen {};
    // Only lstat reports the link itself, so the S_ISLNK test can hold only when links are
    // refused.
    if ((refuse_link ? ::lstat(path.c_str(), &seen) : ::stat(path.c_str(), &seen)) != 0 || S_ISLNK(seen.st_mode)) {
        return std::unexpected(ImageFileFailure::missing);  // a refused link is what a refused open would say
    }
    if (!S_ISREG(seen.st_mode)) return std::unexpected(ImageFileFailure::not_regular);

    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (refuse_link ? O_NOFOLLOW : 0);
    int opened;
    // A signal can interrupt open before it finishes, which is no verdict on the file.
    do {
        opened = ::open(path.c_str(), flags);
    } while (opened < 0 && errno == EINTR);
    core::UniqueFd fd(opened);
    if (!fd) return std::unexpected(ImageFileFailure::missing);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return std::unexpected(ImageFileFailure::status);
    if (!S_ISREG(status.st_mode)) return std::unexpected(ImageFileFailure::not_regular);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit) return std::unexpected(ImageFileFailure::too_large);

    // One byte past the size shows a file that grew; past the limit nothing is read.
    const std::uint64_t ceiling = limit + 1;
    std::string bytes;
    std::uint64_t capacity = std::min(size + 1, ceiling);
    if (!read_more(fd.get(), bytes, capacity)) return std::unexpected(ImageFileFailure::read);
    // A string shorter than the capacity ends the loop. With size 100 and limit 1000 the
    // capacities run 101, 202, 404, 808, 1001.
    while (bytes.size() == capacity && capacity < ceiling) {
        capacity = std::min(capacity * 2, ceiling);
        if (!read_more(fd.get(), bytes, capacity)) return std::unexpected(ImageFileFailure::read);
    }
    if (bytes.size() > limit) return std::unexpected(ImageFileFailure::too_large);
    return bytes;
}

}  // namespace veltrane::media
