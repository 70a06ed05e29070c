// The updater service: for one manifest endpoint it fetches the release
// manifest (30 s, at most 1 MiB, read strictly), picks the entry of the
// running platform and asks the version comparator whether it is an update.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updates/semver.hpp"
#include "updates/update_record.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

inline constexpr std::size_t kManifestLimit = std::size_t{1} << 20;

// True unless `release` equals `current` in all five parts: any other
// version, an older one included, is offered.
bool update_version_differs(const SemVer& current, const SemVer& release);

// Runs the updater against `manifest_url`; `label` names the source in
// messages ("Cloudflare R2", "GitHub"). No update, the update found, or
// "The update manifest URL is invalid: {}", "Could not initialize the
// updater: {}", "Could not read or verify the {} update manifest: {}".
[[nodiscard]] std::expected<std::optional<UpdateRecord>, std::string> build_updater(const UpdaterSettings& settings,
                                                                                  std::string_view manifest_url,
                                                                                  std::string_view label);

}  // namespace veltrane::updates
