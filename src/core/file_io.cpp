/*
 * Wraps the POSIX calls for reading, writing and syncing descriptors, and opens files without
 * being led astray by links or special files. Paths beneath a root are walked one component at a
 * time, each opened relative to the descriptor of its parent, and the last step goes through one
 * checked open that also serves whole-file reads. Plain descriptor functions report an errno
 * value, while the path functions report an OpenFailure that also carries the kind and the place.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/text.hpp"


namespace veltrane::core {

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept only part of the request, for example on a nearly full disk; the loop
        // goes on with the rest, and the next call then reports the actual error.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        // Nothing written for a non-empty request would only repeat for ever.
        if (written == 0) return std::unexpected(EIO);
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

// Best effort: a directory that cannot be opened or synced is passed over in silence.
void flush_directory(const std::filesystem::path& directory) {
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
}

// A result below `size` means that the end of the input was reached, since short reads are
// continued. After an error the bytes already in `buffer` are not counted for the caller.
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

// Reads until end of file instead of trusting a size asked for beforehand, so it also suits pipes
// and files that grow meanwhile. An error discards what was read so far.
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

namespace {

OpenFailure system_failure(int error, std::filesystem::path at) {
    return {OpenFailure::Kind::system, error, std::move(at)};
}

bool is_symbolic_link(int dir, const char* name) {
    struct stat info {};
    return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Opens `name` relative to `dir` without blocking and keeps the descriptor
// only for a regular file or a directory, switched back to blocking reads
// and writes.
[[nodiscard]] std::expected<UniqueFd, OpenFailure> open_checked(int dir, const char* name, int flags,
                                                                const std::filesystem::path& at) {
    int fd;
    do {
        // Without O_NONBLOCK, opening a pipe could wait for its other end for ever. The mode 0600
        // matters only when `flags` holds O_CREAT.
        fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        // ELOOP can also mean too many links along the path, so the name itself is examined before
        // it is reported as a link.
        if (error == ELOOP && (flags & O_NOFOLLOW) && is_symbolic_link(dir, name)) {
            return std::unexpected(OpenFailure{OpenFailure::Kind::symbolic_link, 0, at});
        }
        struct stat info {};
        if (error == ENXIO && ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
            return std::unexpected(OpenFailure{OpenFailure::Kind::special_file, 0, at});  // a pipe without a reader, a socket
        }
        return std::unexpected(system_failure(error, at));
    }
    UniqueFd file(fd);
    struct stat info {};
    // Asks the open descriptor and not the name, so the type checked is that of the very file
    // being returned, even if the name has since been replaced.
    if (::fstat(fd, &info) != 0) return std::unexpected(system_failure(errno, at));
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return std::unexpected(OpenFailure{OpenFailure::Kind::special_file, 0, at});
    }
    // Clears just the one bit, which keeps O_APPEND in force for files opened to append.
    if (const int status = ::fcntl(fd, F_GETFL); status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return file;
}

// The names of a plain relative path, or nothing for one that could leave its root.
std::optional<std::vector<std::filesystem::path>> plain_components(const std::filesystem::path& relative) {
    // An empty path passes and yields no names, which stands for the root itself; "a/b/" yields a
    // and b, while "a/../b" is refused even though it would stay inside.
    if (relative.has_root_path()) return std::nullopt;
    std::vector<std::filesystem::path> names;
    for (const auto& name : relative) {
        if (name.empty()) continue;  // a trailing separator
        if (name == "." || name == "..") return std::nullopt;
        names.push_back(name);
    }
    return names;
}

}  // namespace

std::string OpenFailure::describe(const std::filesystem::path& named) const {
    if (kind == Kind::system) return os_error_text(error);
    const bool symbolic_link = kind == Kind::symbolic_link;
    // When the failing place is the path the caller names anyway, it is not repeated; a link at a
    // parent directory is spelled out, since the caller could not tell which component was meant.
    if (at == named) return symbolic_link ? "a symbolic link (not followed)" : "not a regular file";
    return fill(symbolic_link ? "{} is a symbolic link (not followed)" : "{} is not a regular file",
                {utf8_lossy(at.native())});
}

std::expected<UniqueFd, OpenFailure> open_directory_beneath(const std::filesystem::path& root,
                                                            const std::filesystem::path& relative, bool create) {
    const auto names = plain_components(relative);
    if (!names) return std::unexpected(system_failure(EINVAL, root / relative));
    // The root is opened without O_NOFOLLOW, so it may itself be a link; the rule holds for the
    // components below it.
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(system_failure(errno, root));

    std::filesystem::path at = root;
    for (std::size_t i = 0; i < names->size(); ++i) {
        const char* name = (*names)[i].c_str();
        // `at` only serves error messages; the lookups themselves use the descriptor and a single
        // name.
        at /= (*names)[i];
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        int fd = ::openat(dir.get(), name, kFlags);
        if (fd < 0 && errno == ENOENT && create) {
            // Someone else may make it meanwhile; either way it is opened next.
            if (::mkdirat(dir.get(), name, 0700) != 0 && errno != EEXIST) return std::unexpected(system_failure(errno, at));
            fd = ::openat(dir.get(), name, kFlags);
        }
        if (fd < 0) {
            // Saved first, because the link check below makes a system call that can change errno.
            int error = errno;
            // Linux answers ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW, so
            // both codes need the check.
            if ((error == ELOOP || error == ENOTDIR) && is_symbolic_link(dir.get(), name)) {
                return std::unexpected(OpenFailure{OpenFailure::Kind::symbolic_link, 0, at});
            }
            // What mkdir says of a file that stands where the directory should be.
            if (error == ENOTDIR && create && i + 1 == names->size()) error = EEXIST;
            return std::unexpected(system_failure(error, at));
        }
        // The next name is looked up from this open directory, so renaming or swapping a directory
        // higher up cannot redirect the walk.
        dir.reset(fd);
    }
    return dir;
}

std::expected<UniqueFd, OpenFailure> open_file_beneath(const std::filesystem::path& root,
                                                       const std::filesystem::path& relative, FileAccess access) {
    const auto names = plain_components(relative);
    if (!names || names->empty()) return std::unexpected(system_failure(EINVAL, root / relative));
    // Parents are not created here, even for the writing modes: a missing one fails with ENOENT.
    // For a single name the parent path is empty and the walk returns the root.
    auto dir = open_directory_beneath(root, relative.parent_path(), false);
    if (!dir) return std::unexpected(std::move(dir.error()));
    int flags = O_NOFOLLOW;
    switch (access) {
        case FileAccess::read: flags |= O_RDONLY; break;
        case FileAccess::append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
        case FileAccess::truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    }
    return open_checked(dir->get(), names->back().c_str(), flags, root / relative);
}

std::expected<std::string, OpenFailure> read_whole_file(const std::filesystem::path& path, FinalLink final_link) {
    // O_NOFOLLOW concerns the last component alone; links among the directories before it are
    // still followed.
    const int flags = O_RDONLY | (final_link == FinalLink::refuse ? O_NOFOLLOW : 0);
    auto file = open_checked(AT_FDCWD, path.c_str(), flags, path);
    if (!file) return std::unexpected(std::move(file.error()));
    // A directory gets through the checked open, and its read then fails with EISDIR, reported as
    // a system failure.
    auto content = read_all(file->get());
    if (!content) return std::unexpected(system_failure(content.error(), path));
    return std::move(*content);
}

std::expected<void, int> append_line_durably(int fd, std::string_view line) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return std::unexpected(errno);  // without the length a fragment could not be undone

    ssize_t written;
    do {
        // A partial write is not continued as in write_all; it is undone below, so that the file
        // holds the whole line or none of it.
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);

    if (written != static_cast<ssize_t>(line.size())) {
        // A short write sets no errno, so the error value is then 0. It is taken before ftruncate
        // can change errno.
        const int write_error = written < 0 ? errno : 0;
        // With 100 bytes before and 25 of 40 written, this cuts 125 back to 100. Anything another
        // writer appended in between would be cut as well, so appends to one file must not
        // overlap.
        if (::ftruncate(fd, before.st_size) == 0) (void)sync_file(fd);
        return std::unexpected(write_error);
    }
    // If this sync fails the line stays in the file, so an error from here does not mean that
    // nothing was appended.
    return sync_file(fd);
}

}  // namespace veltrane::core
