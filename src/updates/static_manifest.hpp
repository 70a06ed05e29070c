// The first path of the update check: the static manifest on the release
// host, accepted only when it ties the update to the one expected package
// of that exact version.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/web/web_url.hpp"
#include "updates/semver.hpp"
#include "updates/update_info.hpp"
#include "updates/update_record.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

struct AcceptedUpdate {
    UpdateRecord record;
    SemVer version;
};

std::string static_manifest_url(const ReleaseHosts& hosts);
// https://{release host}/v{version}/Veltrane_{version}{package suffix}
std::string expected_package_url(const UpdaterSettings& settings, const SemVer& version);

// build_updater against the static manifest, then accept_static_update.
[[nodiscard]] std::expected<std::optional<AcceptedUpdate>, std::string> check_static_manifest(
    const UpdaterSettings& settings);

// The update's version, once the record passes every check of the static path.
[[nodiscard]] std::expected<SemVer, std::string> accept_static_update(const UpdaterSettings& settings,
                                                                    const UpdateRecord& update);

// Both the text and its parsed, normalized form are exactly `expected`.
[[nodiscard]] std::expected<void, std::string> check_static_package_url(std::string_view text,
                                                                      std::string_view expected);

// Both the text and its parsed, normalized form are exactly
// https://{web host}/{repository}/{path}; the parsed URL.
[[nodiscard]] std::expected<core::WebUrl, std::string> check_github_asset_url(const ReleaseHosts& hosts,
                                                                            std::string_view text,
                                                                            std::string_view path);

[[nodiscard]] std::expected<UpdateInfo, std::string> static_update_info(const UpdaterSettings& settings,
                                                                      const UpdateRecord& update,
                                                                      const SemVer& version);

}  // namespace veltrane::updates
