// The one home of the loops every durable file needs: writing everything,
// forcing it to stable storage, flushing a directory so that a new name
// lasts, and reading a file whole. Errors are errno values; callers word them.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

enum class FinalLink { follow, refuse };

// Opens `path` read-only and reads it whole (ENOENT when it is absent; ELOOP
// for a link when `final_link` is refuse).
[[nodiscard]] std::expected<std::string, int> read_whole_file(const std::filesystem::path& path,
                                                              FinalLink final_link = FinalLink::follow);

// Appends one record line (ending with its line feed) to `fd`, opened for
// appending, with one write, then syncs it. A failed or short write is cut
// back to the file's earlier length, so the file never keeps a fragment that
// the next line would be glued onto. The error is an errno value (0 for a
// short write without one).
[[nodiscard]] std::expected<void, int> append_line_durably(int fd, std::string_view line);

}  // namespace veltrane::core
