// The blocking halves of the attachment commands: an attached local image
// previewed as a data: URL from wherever it lies, and pasted bytes, sent as
// Base64 text, stored as a new attachment.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "media/named_path.hpp"

namespace veltrane::media {

// The padded Base64 length of exactly 32 MiB: longer text is refused undecoded.
inline constexpr std::size_t kMaxClipboardBase64Chars = 44'739'244;
inline constexpr std::string_view kClipboardTooLarge = "Clipboard content exceeds 32 MB.";

// `path` must be absolute; it is used as given (links followed, "..", no
// canonical form), and its own extension is the one a converted format is
// known by. The data URL, or one message for the page.
[[nodiscard]] std::expected<std::string, std::string> read_attachment_image(std::string_view path);

// Decodes `data` (strict, canonical Base64) and stores it as the attachment
// `name` under `data_dir`. The caller has refused text over
// kMaxClipboardBase64Chars already.
[[nodiscard]] std::expected<NamedPath, std::string> save_clipboard_file(const std::filesystem::path& data_dir,
                                                                        std::string_view name, std::string_view data);

}  // namespace veltrane::media
