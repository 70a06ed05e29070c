// The attachment area: pasted bytes stored as new files, each in a
// directory of its own (named by a random UUID) under `attachments` in the
// application data directory, so that equal names never collide and
// nothing is ever overwritten.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "media/named_path.hpp"

namespace veltrane::media {

inline constexpr std::size_t kMaxAttachmentBytes = 33'554'432;  // 32 MiB

// Stores `bytes` as a new 0600 file named after the last segment of
// `requested_name`; answers its NamedPath or one message. A failed store
// leaves no directory of its own behind.
[[nodiscard]] std::expected<NamedPath, std::string> write_attachment_file(const std::filesystem::path& data_dir,
                                                                          std::string_view requested_name,
                                                                          std::string_view bytes);

}  // namespace veltrane::media
