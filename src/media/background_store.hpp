// The managed directory of background images: appearance/backgrounds under
// the application data directory, one private directory per import named by
// a random UUID, the copy inside it written durably under a temporary name
// and renamed into place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "media/named_path.hpp"

namespace veltrane::media {

// Mode 0700: with its missing parents when `recursive` (an existing
// directory is fine), else exactly one level (an existing entry fails). The
// system's error text on failure.
[[nodiscard]] std::expected<void, std::string> create_private_dir(const std::filesystem::path& path, bool recursive);

// `parent`/`name` as a real directory (not a link), created with mode 0700
// when missing. A directory that a racing import made first is accepted.
[[nodiscard]] std::expected<void, std::string> ensure_managed_directory(const std::filesystem::path& parent,
                                                                        std::string_view name);

// Writes `bytes` to `temporary` (created exclusively, mode 0600), forces it
// to stable storage, renames it to `final_path` and flushes `directory`, so
// that the name lasts too. Answers the NamedPath of `name` and the final
// path, or the system's error text; cleaning up is the caller's.
[[nodiscard]] std::expected<NamedPath, std::string> write_imported_image(const std::filesystem::path& temporary,
                                                                         std::string_view bytes,
                                                                         const std::filesystem::path& final_path,
                                                                         const std::filesystem::path& directory,
                                                                         std::string_view name);

}  // namespace veltrane::media
