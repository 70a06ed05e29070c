// The update check as a whole: the static manifest first, the releases list
// when that path fails before an update is accepted.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "updates/app_updates.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

// Writes the line that announces the fallback ("Cloudflare R2 update check
// failed; falling back to GitHub Releases: {}"); standard error in the application.
using FallbackNotice = std::function<void(std::string_view line)>;
void write_to_standard_error(std::string_view line);

// The UpdateInfo as JSON text, or the message. The caller holds the
// update gate; the state lock is taken only to read `installed` and to
// store the outcome, never while a server is contacted.
[[nodiscard]] std::expected<std::string, std::string> check_app_update(
    const UpdaterSettings& settings, AppUpdates& updates, const FallbackNotice& notice = write_to_standard_error);

}  // namespace veltrane::updates
