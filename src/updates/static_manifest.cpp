/*
 * Checks that an update offered by the static manifest is exactly the release its version names,
 * and builds the UpdateInfo for it. check_static_manifest gets a record from build_updater and
 * passes it to accept_static_update, which derives the one permitted package address from the
 * version and holds the record and each platform entry of the raw manifest against it.
 * static_update_info takes a version parsed beforehand and adds the release page and the date.
 */
#include "updates/static_manifest.hpp"

#include "core/text.hpp"
#include "updates/updater.hpp"

namespace veltrane::updates {
namespace {

using core::Json;

std::string platform_message(const UpdaterSettings& settings, std::string_view pattern) {
    return core::fill(pattern, {settings.platform.word});
}

}  // namespace

std::string static_manifest_url(const ReleaseHosts& hosts) { return "https://" + hosts.release + "/latest.json"; }

// For 1.4.0 the path is "/v1.4.0/Veltrane_1.4.0" followed by the platform's suffix. The checks
// compare whole addresses with this text, so a change here has to match how the packages are
// published.
std::string expected_package_url(const UpdaterSettings& settings, const SemVer& version) {
    const std::string printed = version.print();
    return "https://" + settings.hosts.release + "/v" + printed + "/Veltrane_" + printed +
           settings.platform.package_suffix;
}

std::expected<std::optional<AcceptedUpdate>, std::string> check_static_manifest(const UpdaterSettings& settings) {
    auto found = build_updater(settings, static_manifest_url(settings.hosts), "Cloudflare R2");
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    auto version = accept_static_update(settings, **found);
    if (!version) return std::unexpected(std::move(version.error()));
    return AcceptedUpdate{std::move(**found), std::move(*version)};
}

std::expected<SemVer, std::string> accept_static_update(const UpdaterSettings& settings, const UpdateRecord& update) {
    const auto version = parse_semver(update.version);
    // "1.4.0+7" parses but is refused for its build metadata. The printed form must equal the
    // text, since the printed form goes into the package address.
    if (!version || !version->build.empty() || version->print() != update.version) {
        return std::unexpected(std::string("The Cloudflare R2 update manifest version is invalid."));
    }
    const std::string expected = expected_package_url(settings, *version);
    if (auto checked = check_static_package_url(update.download_url_text(), expected); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // A signature of blanks counts as none. Only its presence is asked for here; the package is
    // not checked against it.
    if (core::trim_unicode_whitespace(update.signature).empty()) {
        return std::unexpected(std::string("The update package has no signature. The update was rejected."));
    }
    const Json& manifest = update.raw_manifest;
    const auto platforms = manifest.is_object() ? manifest.find("platforms") : manifest.end();
    if (!manifest.is_object() || platforms == manifest.end() || !platforms->is_object()) {
        return std::unexpected(platform_message(settings, "The Cloudflare R2 update manifest is missing {} platforms."));
    }
    // Equal counts here and every key found in the loop below together mean that the manifest
    // holds these platforms and no others. With two keys, a third entry fails here and a misnamed
    // second one fails in the loop.
    if (platforms->size() != settings.platform.keys.size()) {
        return std::unexpected(
            platform_message(settings, "The Cloudflare R2 update manifest must contain only the {} update packages."));
    }
    for (const std::string& key : settings.platform.keys) {
        const auto entry = platforms->find(key);
        if (entry == platforms->end() || !entry->is_object()) {
            return std::unexpected(
                platform_message(settings, "The Cloudflare R2 update manifest is missing a {} platform."));
        }
        const auto url = entry->find("url");
        if (url == entry->end() || !url->is_string()) {
            return std::unexpected(std::string("The Cloudflare R2 update manifest is missing a package URL."));
        }
        // Every entry has to name the same package address and, below, the same signature as the
        // record, so all keys stand for one package.
        if (auto checked = check_static_package_url(url->get_ref<const std::string&>(), expected); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        const auto signature = entry->find("signature");
        if (signature == entry->end() || !signature->is_string() ||
            signature->get_ref<const std::string&>() != update.signature) {
            return std::unexpected(
                platform_message(settings, "The Cloudflare R2 update manifest signature does not match the {} package."));
        }
    }
    // The raw text has to equal the record's: "v1.4.0" beside a record with "1.4.0" is refused.
    const auto manifest_version = manifest.find("version");
    if (manifest_version == manifest.end() || !manifest_version->is_string() ||
        manifest_version->get_ref<const std::string&>() != update.version) {
        return std::unexpected(
            std::string("The Cloudflare R2 update manifest version does not match the updater response."));
    }
    return *version;
}

std::expected<void, std::string> check_static_package_url(std::string_view text, std::string_view expected) {
    const auto parsed = core::parse_web_url(text);
    if (!parsed) return std::unexpected(std::string("The Cloudflare R2 update URL is invalid."));
    // Both forms must match. An explicit ":443" fails on the text although it means the same
    // address; the second comparison refuses an expected address that the parser itself would
    // write differently.
    if (text != expected || parsed->serialize() != expected) {
        return std::unexpected(
            std::string("The update package URL does not match the Cloudflare R2 release for this version."));
    }
    return {};
}

std::expected<core::WebUrl, std::string> check_github_asset_url(const ReleaseHosts& hosts, std::string_view text,
                                                                std::string_view path) {
    auto parsed = core::parse_web_url(text);
    if (!parsed) return std::unexpected(std::string("The GitHub update URL is invalid."));
    const std::string expected = "https://" + hosts.web + "/" + hosts.repository + "/" + std::string(path);
    if (text != expected || parsed->serialize() != expected) {
        return std::unexpected(
            std::string("The GitHub update URL does not match the Veltrane repository or version."));
    }
    return std::move(*parsed);
}

std::expected<UpdateInfo, std::string> static_update_info(const UpdaterSettings& settings, const UpdateRecord& update,
                                                          const SemVer& version) {
    const std::string printed = version.print();
    const std::string tag_path = "releases/tag/v" + printed;
    const std::string release_url = "https://" + settings.hosts.web + "/" + settings.hosts.repository + "/" + tag_path;
    // The address comes from the same parts the check uses, so this fails only when the configured
    // host or repository does not pass through the parser unchanged.
    if (auto checked = check_github_asset_url(settings.hosts, release_url, tag_path); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    std::optional<std::string> date;
    const Json& manifest = update.raw_manifest;
    if (const auto pub_date = manifest.is_object() ? manifest.find("pub_date") : manifest.end();
        manifest.is_object() && pub_date != manifest.end()) {
        // A missing or null date leaves the field empty, and a string is passed on as it stands,
        // without a look at its format; another type is an error.
        if (pub_date->is_string()) {
            date = pub_date->get<std::string>();
        } else if (!pub_date->is_null()) {
            return std::unexpected(
                std::string("The Cloudflare R2 update manifest has an invalid publication date."));
        }
    }
    return UpdateInfo{settings.current_version, printed, update.notes, release_url, date};
}

}  // namespace veltrane::updates
