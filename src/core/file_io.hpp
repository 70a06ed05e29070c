// The one home of the loops every durable file needs: writing everything,
// forcing it to stable storage, flushing a directory so that a new name
// lasts, reading a file whole, and opening files under a directory that
// hostile entries (links, pipes, devices) may have been planted in. Errors
// are errno values or OpenFailure; callers word them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace veltrane::core {

// Writes all of `bytes`, going on after interrupted and short writes.
[[nodiscard]] std::expected<void, int> write_all(int fd, std::string_view bytes);

// fsync, retried when interrupted.
[[nodiscard]] std::expected<void, int> sync_file(int fd);

// fsync of a directory, so that a name just created or renamed in it lasts.
// Best effort: some file systems refuse it.
void flush_directory(const std::filesystem::path& directory);

// Fills `buffer` from `fd` as far as the file allows; the count read (short
// only at the end of the file).
[[nodiscard]] std::expected<std::size_t, int> read_up_to(int fd, char* buffer, std::size_t size);

// The whole content of `fd` from its current offset to its end.
[[nodiscard]] std::expected<std::string, int> read_all(int fd);

// Why a file could not be opened: the system's error, or a symbolic link or
// special file (pipe, socket, device) that was refused. `at` is the path that
// failed or was refused: the file itself or a directory on the way to it.
struct OpenFailure {
    enum class Kind { system, symbolic_link, special_file };
    Kind kind = Kind::system;
    int error = 0;  // errno, for system failures
    std::filesystem::path at;

    bool is_missing() const { return kind == Kind::system && error == ENOENT; }
    // The system's text ("... (os error N)"), "<path> is a symbolic link (not
    // followed)" or "<path> is not a regular file"; paths as UTF-8 with
    // U+FFFD for bytes that are not. The path is left out when it is
    // `named`, which the caller's message shows already.
    std::string describe(const std::filesystem::path& named = {}) const;
};

enum class FileAccess { read, append, truncate };

// How every file that lives under the data directory is opened: never
// blocking (a named pipe answers at once), close-on-exec, no controlling
// terminal, and only a regular file is kept open (a directory opened for
// reading passes, and its first read fails with EISDIR). Writes create the
// file with mode 0600. No symbolic link is followed in any component of
// `relative`; `root` itself is resolved as the system does. `relative` is a
// plain relative path (no "." or ".." components).
[[nodiscard]] std::expected<UniqueFd, OpenFailure> open_file_beneath(const std::filesystem::path& root,
                                                                     const std::filesystem::path& relative,
                                                                     FileAccess access);

// The directory `root`/`relative`, opened with the same rule for links;
// `create` makes missing directories with mode 0700 (umask applies).
[[nodiscard]] std::expected<UniqueFd, OpenFailure> open_directory_beneath(const std::filesystem::path& root,
                                                                          const std::filesystem::path& relative,
                                                                          bool create);

enum class FinalLink { follow, refuse };

// Opens `path` read-only as open_file_beneath does (a link as the last
// component is followed only when `final_link` says so) and reads it whole.
[[nodiscard]] std::expected<std::string, OpenFailure> read_whole_file(const std::filesystem::path& path,
                                                                      FinalLink final_link = FinalLink::follow);

// Appends one record line (ending with its line feed) to `fd`, opened for
// appending, with one write, then syncs it. A failed or short write is cut
// back to the file's earlier length, so the file never keeps a fragment that
// the next line would be glued onto. The error is an errno value (0 for a
// short write without one).
[[nodiscard]] std::expected<void, int> append_line_durably(int fd, std::string_view line);

}  // namespace veltrane::core
