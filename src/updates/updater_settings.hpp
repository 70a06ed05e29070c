// The updater's settings, registered at start-up from the application's
// configuration: where releases are published, the key that signs them,
// and this build's platform.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "updates/http_client.hpp"

namespace veltrane::updates {

struct ReleaseHosts {
    std::string release;                    // the static manifest and the packages
    std::string api;                        // the code host's REST API
    std::string web;                        // release pages and asset downloads
    std::array<std::string, 2> asset_storage;  // where asset downloads redirect to
    std::string repository;                 // "owner/name"
};

// What a platform's update packages look like.
struct PlatformProfile {
    std::string word;                    // the platform's name in messages: "Linux"
    std::vector<std::string> keys;       // the manifest's `platforms`, all of them
    std::string running_key;             // the entry this build installs
    std::string package_suffix;          // "_linux-x86_64.tar.gz"
};

PlatformProfile linux_profile();

struct UpdaterSettings {
    std::string current_version;  // the application's version text
    std::string pubkey;           // base64 of a minisign public-key file
    bool require_signed_version = true;
    ReleaseHosts hosts;
    PlatformProfile platform = linux_profile();
    HttpNetwork network;
};

// Reads the configuration's `updater` object: `pubkey`,
// `requireSignedVersion`, `releaseHost`, `apiHost`, `webHost`,
// `assetHosts` (two) and `releaseRepository`; `endpoints` is kept for the
// record but no check uses it.
[[nodiscard]] std::expected<UpdaterSettings, std::string> read_updater_settings(const core::Json& updater,
                                                                              std::string current_version);

// A change made to the settings as they are registered; only the test
// build of veltrane-cmd sets one (its hosts, trust anchor and key).
void set_updater_settings_override(std::function<void(UpdaterSettings&)> change);
void apply_updater_settings_override(UpdaterSettings& settings);

}  // namespace veltrane::updates
