// Downloading the pending update's package with progress events into a
// file, verifying its signature there, and keeping the verified file for
// the install.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updates/app_updates.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

// No size is asked of a release, but a package beyond this is refused,
// early by its Content-Length and again while it is read.
inline constexpr std::uint64_t kPackageLimit = std::uint64_t{1} << 30;

// Sends one event's compact JSON text to the page; a failed send is the
// channel's concern and never stops the download.
using SendDownloadEvent = std::function<void(std::string event_json)>;

enum class DownloadEvent { started, progress, finished };

// {"event":"Started","data":{"contentLength":N}} ({} when unknown),
// {"event":"Progress","data":{"chunkLength":N}}, {"event":"Finished"}.
void write_download_event_json(const SendDownloadEvent& send, DownloadEvent event,
                               std::optional<std::uint64_t> length = std::nullopt);

// The Content-Length value when it is visible ASCII forming an unsigned
// decimal number that fits 64 bits (a leading "+" allowed).
std::optional<std::uint64_t> read_content_length(std::optional<std::string_view> header);

// The caller holds the update gate. The state lock is taken to copy the
// pending update and to store the package, never during the transfer. The
// package is written to an unnamed file in `folder` (an existing folder on
// disk) as it arrives.
[[nodiscard]] std::expected<void, std::string> download_app_update(const UpdaterSettings& settings,
                                                                 AppUpdates& updates, const SendDownloadEvent& send,
                                                                 const std::filesystem::path& folder);

}  // namespace veltrane::updates
