// Reading an image file named by a path from outside (the page, a stored
// setting). The path may name anything, devices included, and opening some
// of them has effects (a terminal can become the controlling one, a tape
// rewinds), so the file is looked at before it is opened: only a regular
// file is opened at all, without blocking, without a controlling terminal
// and close-on-exec, and the descriptor is checked again, since the path
// may have been swapped in between.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace veltrane::media {

enum class ImageFileFailure {
    missing,      // no such file, or it could not be opened (a refused link included)
    status,       // the open file's status could not be read
    not_regular,  // a directory, pipe, device or socket
    too_large,    // more than the limit, before or while reading
    read,         // the content could not be read
};

enum class LastLink { follow, refuse };

// The whole file, at most `limit` bytes: its size is checked before reading,
// and the read stops one byte past the limit, so a file that grows meanwhile
// is still refused as too large.
[[nodiscard]] std::expected<std::string, ImageFileFailure> read_image_bytes(const std::filesystem::path& path,
                                                                            LastLink last_link, std::uint64_t limit);

}  // namespace veltrane::media
