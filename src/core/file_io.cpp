#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.hpp"

namespace veltrane::core {

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, int> sync_file(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return {};
}

void flush_directory(const std::filesystem::path& directory) {
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

std::expected<std::size_t, int> read_up_to(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::read(fd, buffer + filled, size - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

std::expected<std::string, int> read_all(int fd) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return content;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::expected<std::string, int> read_whole_file(const std::filesystem::path& path, FinalLink final_link) {
    const int flags = O_RDONLY | O_CLOEXEC | (final_link == FinalLink::refuse ? O_NOFOLLOW : 0);
    UniqueFd file(::open(path.c_str(), flags));
    if (!file) return std::unexpected(errno);
    return read_all(file.get());
}

std::expected<void, int> append_line_durably(int fd, std::string_view line) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return std::unexpected(errno);  // without the length a fragment could not be undone

    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);

    if (written != static_cast<ssize_t>(line.size())) {
        const int write_error = written < 0 ? errno : 0;
        if (::ftruncate(fd, before.st_size) == 0) (void)sync_file(fd);
        return std::unexpected(write_error);
    }
    return sync_file(fd);
}

}  // namespace veltrane::core
