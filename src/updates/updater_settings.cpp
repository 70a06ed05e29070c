/*
 * Builds the updater's settings from a JSON object and holds one process-wide hook that can change
 * them. Reading is strict: fields are checked by type, hosts and the repository also by form, and
 * the first failure is returned in place of settings. The hook is stored by one function and run
 * by another, so it has to be set before the settings it should change are passed to
 * apply_updater_settings_override.
 */
#include "updates/updater_settings.hpp"

#include "core/record.hpp"
#include "core/text.hpp"
#include "core/web/web_host.hpp"

namespace veltrane::updates {
namespace {

using core::FieldSpec;
using core::Json;
using core::Presence;

// The function-local static is built on first use, so the setter also works during static
// initialization. Returning a reference lets the setter and the apply function share the one
// object.
std::function<void(UpdaterSettings&)>& settings_override() {
    static std::function<void(UpdaterSettings&)> change;
    return change;
}

// A plain ASCII host name, as the URLs built from it need it.
[[nodiscard]] std::expected<std::string, std::string> read_host(const Json& value) {
    auto text = core::read_string(value);
    if (!text) return text;
    const auto host = core::parse_web_host(*text);
    // The parser's result must equal the input, so a spelling it would normalize is refused, not
    // silently rewritten.
    if (!host || *host != *text) return std::unexpected(core::fill("invalid host {}", {*text}));
    return text;
}

[[nodiscard]] std::expected<std::string, std::string> read_repository(const Json& value) {
    auto text = core::read_string(value);
    if (!text) return text;
    const std::size_t slash = text->find('/');
    // The npos test has to come first, since npos + 1 wraps to 0. "owner/name" passes with its
    // slash at 5 and 6 < 10, while "/name", "owner/" and "a/b/c" fail.
    const bool plain = slash != std::string::npos && slash > 0 && slash + 1 < text->size() &&
                       text->find('/', slash + 1) == std::string::npos &&
                       text->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/") ==
                           std::string::npos;
    if (!plain) return std::unexpected(core::fill("invalid release repository {}", {*text}));
    return text;
}

}  // namespace

PlatformProfile linux_profile() {
    return {"Linux", {"linux-x86_64"}, "linux-x86_64", "_linux-x86_64.tar.gz"};
}

std::expected<UpdaterSettings, std::string> read_updater_settings(const core::Json& updater,
                                                                  std::string current_version) {
    UpdaterSettings settings;
    settings.current_version = std::move(current_version);
    std::vector<std::string> endpoints;
    std::vector<std::string> asset_hosts;
    // The two lists go into locals: endpoints is required and type-checked but not carried into
    // the settings, and asset_hosts must be counted before it fits the fixed array.
    const FieldSpec fields[] = {
        core::field("endpoints", Presence::required, endpoints, core::read_string_list),
        core::field("pubkey", Presence::required, settings.pubkey, core::read_string),
        core::field("requireSignedVersion", Presence::required, settings.require_signed_version, core::read_bool),
        core::field("releaseHost", Presence::required, settings.hosts.release, read_host),
        core::field("apiHost", Presence::required, settings.hosts.api, read_host),
        core::field("webHost", Presence::required, settings.hosts.web, read_host),
        core::field("assetHosts", Presence::required, asset_hosts, core::read_string_list),
        core::field("releaseRepository", Presence::required, settings.hosts.repository, read_repository),
    };
    if (auto read = core::read_record(updater, "UpdaterSettings", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(read.error());
    }
    // The loop below indexes 0 and 1 without a bounds check and relies on this test.
    if (asset_hosts.size() != 2) return std::unexpected(std::string("assetHosts must name two hosts"));
    for (std::size_t i = 0; i < 2; ++i) {
        auto host = read_host(Json(asset_hosts[i]));
        if (!host) return std::unexpected(host.error());
        settings.hosts.asset_storage[i] = std::move(*host);
    }
    return settings;
}

void set_updater_settings_override(std::function<void(UpdaterSettings&)> change) {
    settings_override() = std::move(change);
}

void apply_updater_settings_override(UpdaterSettings& settings) {
    // Calling an empty std::function throws, so without a hook the settings stay as they are.
    if (settings_override()) settings_override()(settings);
}

}  // namespace veltrane::updates
