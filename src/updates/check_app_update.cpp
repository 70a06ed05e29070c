/*
 * Decides which source answers an update check and what is left pending afterwards. An installed
 * update or an unreadable current version ends the check before any server is asked. The static
 * manifest then has three outcomes: a failure hands over to the releases list, no update clears
 * the pending one, and an update is stored before its description is returned.
 */
#include "updates/check_app_update.hpp"

#include <unistd.h>

#include "core/file_io.hpp"
#include "core/text.hpp"
#include "updates/github_releases.hpp"
#include "updates/static_manifest.hpp"

namespace veltrane::updates {

void write_to_standard_error(std::string_view line) {
    // Text and newline are joined first, so the line goes out in a single call.
    std::string text(line);
    text.push_back('\n');
    (void)core::write_all(STDERR_FILENO, text);
}

std::expected<std::string, std::string> check_app_update(const UpdaterSettings& settings, AppUpdates& updates,
                                                         const FallbackNotice& notice) {
    {
        // The block ends before the servers are contacted, which releases the lock.
        auto state = lock_app_updates(updates);
        if (!state) return std::unexpected(std::move(state.error()));
        if ((*state)->installed) {
            return std::unexpected(
                std::string("The update is already installed. Restart Veltrane before checking for updates again."));
        }
    }
    const auto current = parse_semver(settings.current_version);
    if (!current) {
        return std::unexpected(std::string("The current app version is invalid. Updates cannot be compared safely."));
    }

    auto found = check_static_manifest(settings);
    if (!found) {
        // `notice` must hold a function, as calling an empty std::function throws.
        notice(core::fill("Cloudflare R2 update check failed; falling back to GitHub Releases: {}", {found.error()}));
        auto info = check_github_releases(settings, *current, updates, found.error());
        if (!info) return std::unexpected(std::move(info.error()));
        return info->to_json();
    }
    if (!*found) {
        if (auto cleared = clear_pending_update(updates); !cleared) return std::unexpected(std::move(cleared.error()));
        // Just the current version is filled in.
        return UpdateInfo{settings.current_version, {}, {}, {}, {}}.to_json();
    }
    AcceptedUpdate& accepted = **found;
    // This becomes the time limit of the package request, which download_app_update takes from the
    // stored record.
    accepted.record.timeout = std::chrono::seconds(300);
    // Built before the record is moved into the state. A failure here is returned as it is: it
    // neither falls back to the releases list nor changes what is pending.
    auto info = static_update_info(settings, accepted.record, accepted.version);
    if (!info) return std::unexpected(std::move(info.error()));
    if (auto stored = store_pending_update(updates, std::move(accepted.record)); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return info->to_json();
}

}  // namespace veltrane::updates
