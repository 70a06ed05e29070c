// Turning what the user pasted into attachments: the copied files as they
// are, or else a copied image stored as a PNG screenshot file.
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/clipboard.hpp"

namespace veltrane::shell {

// "screenshot-YYYYMMDD-HHMMSS.png" in local time.
std::string screenshot_file_name(std::time_t now);

// The attachments as a compact JSON array of {"name","path"} objects, or
// one message. Reads the clipboard's files first and its image only when
// it holds no file link; writes a file only for an image.
[[nodiscard]] std::expected<std::string, std::string> read_clipboard_attachments(platform::Clipboard& clipboard,
                                                                                 const std::filesystem::path& data_dir);

}  // namespace veltrane::shell
