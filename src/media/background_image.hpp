// Background images: an import copies a chosen image file into the managed
// directory (appearance/backgrounds/<uuid>/<name> under the application data
// directory); a read checks that a stored path still names a supported,
// readable image strictly inside that directory and answers its canonical
// path, which the page loads through the asset scheme. Failures are codes,
// not messages: the page chooses the words.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "media/named_path.hpp"

namespace veltrane::media {

enum class BackgroundImageError : std::uint8_t {
    image_not_found,
    image_read_failed,
    not_an_image_file,
    image_too_large,
    image_corrupt,
    storage_path_invalid,
    missing_absolute_path,
    invalid_file_name,
    path_contains_traversal,
    outside_managed_directory,
};

std::string_view background_error_code(BackgroundImageError error);

// {"error":"<code>"}: the value both commands reject with.
core::Json background_error_json(BackgroundImageError error);

// The whole regular file at `path` (a link as its last component is
// refused), at most 32 MiB.
[[nodiscard]] std::expected<std::string, BackgroundImageError> read_image_file(const std::filesystem::path& path);

// The canonical path of the stored image `path` under `data_dir`'s managed
// directory, once it is known to be a supported image.
[[nodiscard]] std::expected<std::filesystem::path, BackgroundImageError> read_background_image(
    const std::filesystem::path& data_dir, std::string_view path);

// {"path":"<canonical path>"}, compact (bytes that are not UTF-8 as U+FFFD).
std::string background_path_json(const std::filesystem::path& path);

// Copies the image at the absolute `source` into a new directory of the
// managed directory under the source's own file name. Nothing is written
// before the source has passed every check; a failed write leaves nothing.
[[nodiscard]] std::expected<NamedPath, BackgroundImageError> import_background_image(
    const std::filesystem::path& data_dir, std::string_view source);

}  // namespace veltrane::media
