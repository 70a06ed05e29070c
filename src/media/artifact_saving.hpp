// Saving a text document that the page holds (an agent's reply, say) to a
// file the person chooses in the native save dialog. The dialog runs on the
// main thread while this job waits for its answer on the blocking pool.
//
// The user's file is never left half-written: the document goes to a new
// sibling file first, which is flushed to disk and then renamed over the
// destination, so a full disk or a failed write leaves the old content as
// it was. No temporary file outlives a failure.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/save_dialog.hpp"

namespace veltrane::media {

inline constexpr std::size_t kSaveLimitBytes = 2'097'152;
inline constexpr std::string_view kSaveDialogTitle = "Save artifact";

// The size rule, checked before any dialog: UTF-8 bytes, not characters.
[[nodiscard]] std::expected<void, std::string> check_save_size(std::string_view content);

// The last component of `name` ("/" separates), or "document.txt" when it
// has none that names a file.
std::string suggested_save_name(std::string_view name);

// Asks the save dialog on the main thread and waits for the answer; the
// error when the main thread cannot take the request.
using AskSaveDestination =
    std::function<std::expected<platform::SaveChoice, std::string>(const platform::SaveRequest&)>;

// The saved file's path, nothing when the person cancelled, or the message.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> save_artifact_blocking(
    const AskSaveDestination& ask, std::string suggested_name, std::string_view content);

// Replaces the file at `path` with `content` as described above. An
// existing regular file keeps its permission bits; a new one gets 0666
// narrowed by the file-creation mask. A link or anything but a regular file
// at `path` is refused and left alone.
[[nodiscard]] std::expected<void, std::string> replace_document(const std::string& path, std::string_view content);

}  // namespace veltrane::media
