// The fallback of the update check: the code host's list of public
// releases, the newest qualifying release, and the updater run against that
// release's own manifest, tied to the same release's package.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/app_updates.hpp"
#include "updates/http_client.hpp"
#include "updates/semver.hpp"
#include "updates/update_info.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

inline constexpr std::size_t kReleasePageLimit = 4194304;
inline constexpr std::size_t kReleasesPerPage = 100;
inline constexpr std::size_t kMaxReleasePages = 10;

struct ReleaseAsset {
    std::string name;
    std::string browser_download_url;
    std::string state;
};

struct GitHubRelease {
    std::string tag_name;
    bool draft = false;
    std::string html_url;
    std::optional<std::string> body;
    std::optional<std::string> published_at;
    std::vector<ReleaseAsset> assets;
};

// One page of the list: a JSON array of releases, each read strictly (a
// missing required key, another type or a key given twice refuses the
// page; keys not listed are ignored). The error is the reader's own.
[[nodiscard]] std::expected<std::vector<GitHubRelease>, std::string> read_release_page(std::string_view body);

// The client of the list: the user agent, the two API headers, 30 s, no redirects followed.
HttpRequest github_list_client(const UpdaterSettings& settings);

// Every page read, in the API's order, or the message.
[[nodiscard]] std::expected<std::vector<GitHubRelease>, std::string> list_github_releases(
    const UpdaterSettings& settings, const HttpRequest& client);

bool is_manifest_asset(const ReleaseAsset& asset);

[[nodiscard]] std::expected<void, std::string> check_github_asset_name(const ReleaseHosts& hosts,
                                                                     const ReleaseAsset& asset, std::string_view tag);

// The fallback, given the first path's failure; stores an accepted update.
[[nodiscard]] std::expected<UpdateInfo, std::string> check_github_releases(const UpdaterSettings& settings,
                                                                         const SemVer& current, AppUpdates& updates,
                                                                         std::string_view first_path_message);

}  // namespace veltrane::updates
