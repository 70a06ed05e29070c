/*
 * Looks for an update in the GitHub release list after the first update path has failed.
 * check_github_releases reads the list page by page, keeps published releases newer than the
 * running version that carry an uploaded latest.json, and runs the updater against the manifest of
 * the newest one. The record the updater returns must fit that same release before it is stored as
 * the pending update. Release data is read strictly, so one malformed entry ends the check instead
 * of being skipped. Failures travel as message text in std::expected.
 */
#include "updates/github_releases.hpp"

#include <algorithm>

#include "core/json_repeated_keys.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "updates/static_manifest.hpp"
#include "updates/updater.hpp"

namespace veltrane::updates {
namespace {

using core::FieldSpec;
using core::Json;
using core::Presence;

// The release pointer refers to an element of the vector that check_github_releases holds, so that
// vector must neither grow nor go away while candidates are in use.
struct UpdateCandidate {
    SemVer version;
    const GitHubRelease* release;
    core::WebUrl manifest_url;
};

// Called before core::read_record so that a value of another type is reported as not being "a
// map". The callers here use only the error side of the result.
[[nodiscard]] std::expected<Json, std::string> require_object(const Json& value) {
    if (!value.is_object()) return std::unexpected(core::invalid_type(value, "a map"));
    return value;
}

[[nodiscard]] std::expected<ReleaseAsset, std::string> read_asset(const Json& value) {
    if (auto object = require_object(value); !object) return std::unexpected(std::move(object.error()));
    ReleaseAsset asset;
    // Each entry ties a JSON key to the member it fills, so asset has to stay in place until
    // read_record has run.
    const FieldSpec fields[] = {
        core::field("name", Presence::required, asset.name, core::read_string),
        core::field("browser_download_url", Presence::required, asset.browser_download_url, core::read_string),
        core::field("state", Presence::required, asset.state, core::read_string),
    };
    if (auto read = core::read_record(value, "ReleaseAsset", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return asset;
}

// One bad asset fails the whole array, which in turn fails its release and the page.
[[nodiscard]] std::expected<std::vector<ReleaseAsset>, std::string> read_assets(const Json& value) {
    if (!value.is_array()) return std::unexpected(core::invalid_type(value, "a sequence"));
    std::vector<ReleaseAsset> assets;
    assets.reserve(value.size());
    for (const Json& element : value) {
        auto asset = read_asset(element);
        if (!asset) return std::unexpected(std::move(asset.error()));
        assets.push_back(std::move(*asset));
    }
    return assets;
}

[[nodiscard]] std::expected<GitHubRelease, std::string> read_release(const Json& value) {
    if (auto object = require_object(value); !object) return std::unexpected(std::move(object.error()));
    GitHubRelease release;
    // Only body and published_at may be absent. A release read without published_at is passed over
    // later by check_github_releases.
    const FieldSpec fields[] = {
        core::field("tag_name", Presence::required, release.tag_name, core::read_string),
        core::field("draft", Presence::required, release.draft, core::read_bool),
        core::field("html_url", Presence::required, release.html_url, core::read_string),
        core::field("body", Presence::optional, release.body, core::read_string),
        core::field("published_at", Presence::optional, release.published_at, core::read_string),
        core::field("assets", Presence::required, release.assets, read_assets),
    };
    if (auto read = core::read_record(value, "GitHubRelease", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return release;
}

// Puts the first path's failure in front, so the user sees why the fallback ran at all. With
// "timeout" and "No match." the text is "Cloudflare R2 update check failed first (timeout). No
// match."
std::string joined(std::string_view first_path_message, std::string_view message) {
    return core::fill("Cloudflare R2 update check failed first ({}). {}", {first_path_message, message});
}

// A reset header of 1700000000 adds " (rate limit resets at Unix 1700000000)". If the header is
// absent or holds unprintable bytes, the message ends without a time.
std::string rate_limit_message(const HttpResponseHead& head) {
    const auto reset = head.visible_header("x-ratelimit-reset");
    const std::string suffix = reset ? core::fill(" (rate limit resets at Unix {})", {*reset}) : std::string();
    return core::fill("The GitHub Releases fallback reached the rate limit. Try again later{}", {suffix});
}

std::string status_message(const HttpResponseHead& head) {
    if (head.status == 429) return rate_limit_message(head);
    if (head.status == 404) {
        return "No public Veltrane GitHub Releases were found. Check the network and repository availability.";
    }
    // A 403 counts as the rate limit only when the remaining count is exactly "0". Without that
    // header the comparison is false and the general message with the status number is used.
    if (head.status == 403 && head.visible_header("x-ratelimit-remaining") == std::optional<std::string_view>("0")) {
        return rate_limit_message(head);
    }
    return core::fill("The GitHub update check failed (HTTP {}). Try again later.", {std::to_string(head.status)});
}

// Collects one page in memory and parses it only after the transfer has ended well. A refusal by
// either handler comes back from http_get as Stage::declined with the handler's own text.
[[nodiscard]] std::expected<std::vector<GitHubRelease>, std::string> read_page(const UpdaterSettings& settings,
                                                                              HttpRequest request) {
    std::string body;
    const HttpHandlers handlers{
        [](const HttpResponseHead& head) -> std::expected<void, std::string> {
            // The list client follows no redirects, so a 301 also reaches this test and is refused
            // before its body is read.
            if (head.status >= 200 && head.status <= 299) return {};
            return std::unexpected(status_message(head));
        },
        [&body](std::string_view chunk) -> std::expected<void, std::string> {
            // The subtraction cannot wrap, because body never grows past the limit. With 4194000
            // bytes held, a chunk of 304 still fits and one of 305 is refused.
            if (chunk.size() > kReleasePageLimit - body.size()) {
                return std::unexpected(std::string(
                    "GitHub update information exceeds the safe size limit. The update check did not complete."));
            }
            body.append(chunk);
            return {};
        },
    };
    auto answered = http_get(settings.network, request, handlers);
    if (!answered) {
        HttpFailure& failure = answered.error();
        // The first two stages carry low-level text that needs a sentence around it. A declined
        // answer already carries a finished message and is passed on unchanged.
        switch (failure.stage) {
            case HttpFailure::Stage::request:
                return std::unexpected(core::fill("Could not connect to GitHub to check for updates: {}", {failure.text}));
            case HttpFailure::Stage::body:
                return std::unexpected(core::fill("Could not read GitHub update information: {}", {failure.text}));
            case HttpFailure::Stage::declined:
                return std::unexpected(std::move(failure.text));
        }
    }
    // The parser's own error is dropped here in favour of one fixed message.
    auto releases = read_release_page(body);
    if (!releases) {
        return std::unexpected(std::string("GitHub returned invalid Release data. The update check did not complete."));
    }
    return releases;
}

// The name becomes part of a URL path in check_github_asset_name, so "a/b", "a b" and the empty
// name are refused.
bool valid_asset_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// The release's version when its tag is "v" and a version without build
// metadata, printed back exactly.
std::optional<SemVer> tag_version(std::string_view tag) {
    if (!tag.starts_with('v')) return std::nullopt;
    auto version = parse_semver(tag.substr(1));
    // Version ordering ignores build metadata, so a tag such as "v1.2.3+5" could not be ranked
    // against "v1.2.3" and is not considered.
    if (!version || !version->build.empty()) return std::nullopt;
    return version;
}

// Ties the updater's record to the chosen release: first the version, then the package asset, its
// name and URL, and last the signature. The first mismatch decides the message.
[[nodiscard]] std::expected<void, std::string> accept_github_update(const UpdaterSettings& settings,
                                                                  const UpdateCandidate& candidate,
                                                                  const UpdateRecord& update) {
    const auto version = parse_semver(update.version);
    if (!version || !(*version == candidate.version)) {
        return std::unexpected(
            std::string("The update manifest version does not match the GitHub Release tag. The update was rejected."));
    }
    const std::string download_url = update.download_url_text();
    const auto& assets = candidate.release->assets;
    // One asset must meet all three conditions. The URL is compared as exact text, so a manifest
    // that points at another release's package finds no match here.
    const auto package = std::find_if(assets.begin(), assets.end(), [&](const ReleaseAsset& asset) {
        return asset.state == "uploaded" && asset.browser_download_url == download_url &&
               asset.name.ends_with(settings.platform.package_suffix);
    });
    if (package == assets.end()) {
        return std::unexpected(core::fill(
            "The update manifest does not reference the {} update package from the same GitHub Release.",
            {settings.platform.word}));
    }
    // The record's URL equals this asset's URL by now, so checking the asset against the tag's
    // download path covers the record too.
    if (auto named = check_github_asset_name(settings.hosts, *package, candidate.release->tag_name); !named) {
        return named;
    }
    // A signature of nothing but whitespace counts as missing. Nothing here verifies it against
    // the package.
    if (core::trim_unicode_whitespace(update.signature).empty()) {
        return std::unexpected(std::string("The update package has no signature. The update was rejected."));
    }
    return {};
}

}  // namespace

// A single unreadable release refuses the page, so a newer version cannot be dropped unnoticed. An
// empty array is valid and gives an empty vector, which list_github_releases takes as the last
// page.
std::expected<std::vector<GitHubRelease>, std::string> read_release_page(std::string_view body) {
    auto page = core::parse_json_marking_repeats(body);
    if (!page) return std::unexpected(std::move(page.error()));
    if (!page->is_array()) return std::unexpected(core::invalid_type(*page, "a sequence"));
    std::vector<GitHubRelease> releases;
    releases.reserve(page->size());
    for (const Json& element : *page) {
        auto release = read_release(element);
        if (!release) return std::unexpected(std::move(release.error()));
        releases.push_back(std::move(*release));
    }
    return releases;
}

// The URL stays empty because list_github_releases sets it for each page. The 30 seconds also
// apply per page, since http_get starts a new deadline with every call.
HttpRequest github_list_client(const UpdaterSettings& settings) {
    return HttpRequest{
        {},
        {{"Accept", "application/vnd.github+json"}, {"x-github-api-version", "2022-11-28"}},
        core::fill("Veltrane/{}", {settings.current_version}),
        std::chrono::seconds(30),
        {},
    };
}

// Reads on until a page holds fewer than kReleasesPerPage entries. With 250 releases, pages 1 and
// 2 are full and page 3 ends the list with 50.
std::expected<std::vector<GitHubRelease>, std::string> list_github_releases(const UpdaterSettings& settings,
                                                                            const HttpRequest& client) {
    std::vector<GitHubRelease> releases;
    for (std::size_t page = 1;; ++page) {
        // Giving up is an error rather than a shortened list, because the newest version might lie
        // beyond it. Exactly 1000 releases also end here: page 10 is full, so the end has not been
        // seen.
        if (page > kMaxReleasePages) {
            return std::unexpected(std::string(
                "The GitHub Release count exceeds the update check range. The latest version could not be confirmed."));
        }
        HttpRequest request = client;
        request.url = "https://" + settings.hosts.api + "/repos/" + settings.hosts.repository +
                      "/releases?per_page=" + std::to_string(kReleasesPerPage) + "&page=" + std::to_string(page);
        auto read = read_page(settings, std::move(request));
        if (!read) return std::unexpected(std::move(read.error()));
        const bool full = read->size() >= kReleasesPerPage;
        std::move(read->begin(), read->end(), std::back_inserter(releases));
        if (!full) return releases;
    }
}

// An asset in another state than "uploaded" does not count, neither as the manifest nor as a
// duplicate of it.
bool is_manifest_asset(const ReleaseAsset& asset) { return asset.name == "latest.json" && asset.state == "uploaded"; }

// Builds the path the asset must have from the tag and its name, such as
// releases/download/v1.2.3/latest.json, and has the asset's URL checked against it. The name is
// tested first because it goes into that path.
std::expected<void, std::string> check_github_asset_name(const ReleaseHosts& hosts, const ReleaseAsset& asset,
                                                         std::string_view tag) {
    if (!valid_asset_name(asset.name)) return std::unexpected(std::string("The GitHub update asset name is invalid."));
    const std::string path = core::fill("releases/download/{}/{}", {tag, asset.name});
    if (auto checked = check_github_asset_url(hosts, asset.browser_download_url, path); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return {};
}

// Failures of the list and of the updater are joined with the first path's message, while rejected
// release data is reported alone. The pending update is cleared only when no release qualifies;
// the error returns before that leave it as it was.
std::expected<UpdateInfo, std::string> check_github_releases(const UpdaterSettings& settings, const SemVer& current,
                                                             AppUpdates& updates,
                                                             std::string_view first_path_message) {
    auto releases = list_github_releases(settings, github_list_client(settings));
    if (!releases) return std::unexpected(joined(first_path_message, releases.error()));

    std::vector<UpdateCandidate> candidates;
    for (const GitHubRelease& release : *releases) {
        if (release.draft || !release.published_at) continue;
        const auto version = tag_version(release.tag_name);
        // Equal versions are skipped too: while 1.4.0 is running, "v1.4.0" is no update.
        if (!version || compare_semver(*version, current) <= 0) continue;
        // The tag goes into URLs and the printed version goes to the user, so both must be the
        // same text apart from the "v".
        if ("v" + version->print() != release.tag_name) continue;
        const ReleaseAsset* manifest = nullptr;
        for (const ReleaseAsset& asset : release.assets) {
            if (!is_manifest_asset(asset)) continue;
            if (manifest != nullptr) {
                // Two manifests leave it open which one counts. This ends the whole check, even if
                // another release would have been chosen.
                return std::unexpected(std::string(
                    "The GitHub Release contains duplicate update manifests. Check the release assets."));
            }
            manifest = &asset;
        }
        // A release without an uploaded manifest is passed over, so an older one that is still
        // newer than the running version can be chosen.
        if (manifest == nullptr) continue;
        // The release page link is checked because it is handed out in UpdateInfo.
        if (auto page = check_github_asset_url(settings.hosts, release.html_url, "releases/tag/" + release.tag_name);
            !page) {
            return std::unexpected(std::move(page.error()));
        }
        if (auto named = check_github_asset_name(settings.hosts, *manifest, release.tag_name); !named) {
            return std::unexpected(std::move(named.error()));
        }
        // The check above used this same URL and path but hands back no URL; this call is made for
        // the parsed one.
        auto manifest_url = check_github_asset_url(settings.hosts, manifest->browser_download_url,
                                                   core::fill("releases/download/{}/{}", {release.tag_name, manifest->name}));
        candidates.push_back({*version, &release, std::move(*manifest_url)});
    }
    if (candidates.empty()) {
        // An update stored by an earlier check must not stay pending once no release qualifies.
        // The result then carries the current version alone.
        if (auto cleared = clear_pending_update(updates); !cleared) return std::unexpected(std::move(cleared.error()));
        return UpdateInfo{settings.current_version, {}, {}, {}, {}};
    }
    // The API's order is not relied on: 1.5.0, 1.7.0, 1.6.0 puts 1.7.0 in front. Only that one is
    // tried; if it fails, no older candidate takes its place.
    std::stable_sort(candidates.begin(), candidates.end(), [](const UpdateCandidate& a, const UpdateCandidate& b) {
        return compare_semver(a.version, b.version) > 0;
    });
    const UpdateCandidate& chosen = candidates.front();

    auto found = build_updater(settings, chosen.manifest_url.serialize(), "GitHub");
    if (!found) return std::unexpected(joined(first_path_message, found.error()));
    // The tag promised a newer version, so an updater that finds none is a contradiction and not
    // "up to date".
    if (!*found) {
        return std::unexpected(joined(first_path_message, "The GitHub update manifest does not provide a matching newer "
                                                          "version. Update status could not be confirmed."));
    }
    UpdateRecord update = std::move(**found);
    if (auto accepted = accept_github_update(settings, chosen, update); !accepted) {
        return std::unexpected(std::move(accepted.error()));
    }
    // Replaces the timeout in the record with five minutes before it is stored.
    update.timeout = std::chrono::seconds(300);
    const GitHubRelease& release = *chosen.release;
    // Notes, link and date come from the release list, not from the manifest. The info is returned
    // only once the update has been stored.
    UpdateInfo info{settings.current_version, chosen.version.print(), release.body, release.html_url,
                    release.published_at};
    if (auto stored = store_pending_update(updates, std::move(update)); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    return info;
}

}  // namespace veltrane::updates
