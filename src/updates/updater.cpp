/*
 * Runs one update check from the manifest address to an optional record. The endpoint, the running
 * version and the public key's encoding are tested first, so bad settings fail before a request is
 * sent. The body is then collected in memory under a size limit, parsed into a record and compared
 * by version with the running build. The helpers return bare reasons, and build_updater puts them
 * into the message that names the source.
 */
#include "updates/updater.hpp"

#include "core/base64.hpp"
#include "core/text.hpp"
#include "updates/redirect_policy.hpp"

namespace veltrane::updates {
namespace {

using core::Json;

// The service's own reading of the manifest: `version` (a semantic
// version), `notes` (text or null) and the running platform's `url` and
// `signature`; other members stay in the raw manifest for the caller's checks.
[[nodiscard]] std::expected<UpdateRecord, std::string> read_manifest(const UpdaterSettings& settings,
                                                                     std::string_view body) {
    // A repeated member fails the parse, so two "version" entries can't leave it open which one
    // counts.
    auto manifest = core::parse_json(body, core::DuplicateKeys::refuse);
    if (!manifest) return std::unexpected(core::fill("the manifest is not valid JSON: {}", {manifest.error()}));
    if (!manifest->is_object()) return std::unexpected(std::string("the manifest is not a JSON object"));
    UpdateRecord record;
    const auto version = manifest->find("version");
    if (version == manifest->end() || !version->is_string()) {
        return std::unexpected(std::string("the manifest has no version text"));
    }
    record.version = version->get<std::string>();
    // Absent and null notes both leave the field unset, while a number or an object rejects the
    // whole manifest.
    if (const auto notes = manifest->find("notes"); notes != manifest->end() && !notes->is_null()) {
        if (!notes->is_string()) return std::unexpected(std::string("the manifest's notes are not text"));
        record.notes = notes->get<std::string>();
    }
    const auto platforms = manifest->find("platforms");
    if (platforms == manifest->end() || !platforms->is_object()) {
        return std::unexpected(std::string("the manifest has no platforms object"));
    }
    // Only the running platform's entry is read here; with linux_profile that is "linux-x86_64".
    const auto entry = platforms->find(settings.platform.running_key);
    if (entry == platforms->end() || !entry->is_object()) {
        return std::unexpected(
            core::fill("the platform {} was not found in the manifest", {settings.platform.running_key}));
    }
    const auto url = entry->find("url");
    const auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
        return std::unexpected(
            core::fill("the platform {} has no url or signature text", {settings.platform.running_key}));
    }
    const auto parsed_url = core::parse_web_url(url->get<std::string>());
    if (!parsed_url) return std::unexpected(core::fill("the package URL {} is invalid", {url->get<std::string>()}));
    record.download_url = *parsed_url;
    record.signature = signature->get<std::string>();
    // This move comes last because version, platforms, entry, url and signature are iterators into
    // the manifest. The record already holds its own strings by now, and the iterators must not be
    // read afterwards.
    record.raw_manifest = std::move(*manifest);
    return record;
}

[[nodiscard]] std::expected<std::string, std::string> fetch_manifest(const UpdaterSettings& settings,
                                                                     const std::string& url) {
    HttpRequest request{url, {{"Accept", "application/json"}}, "Veltrane/" + settings.current_version,
                        std::chrono::seconds(30), {}};
    request = configure_update_client(settings.hosts, std::move(request));
    // Declared ahead of the handlers because the chunk handler appends to it by reference; it has
    // to outlive the http_get call.
    std::string body;
    const HttpHandlers handlers{
        [](const HttpResponseHead& head) -> std::expected<void, std::string> {
            // Anything outside 200 to 299 ends the request with an error, so an error page is
            // never parsed as a manifest.
            if (head.status >= 200 && head.status <= 299) return {};
            return std::unexpected(
                core::fill("the manifest request failed with status: {}", {status_with_reason(head.status)}));
        },
        [&body](std::string_view chunk) -> std::expected<void, std::string> {
            // Comparing with the space left avoids a sum that could overflow, and the subtraction
            // can't wrap because body never grows past the limit. With 1048570 bytes held, 6
            // remain: a chunk of 6 is taken and one of 7 is refused.
            if (chunk.size() > kManifestLimit - body.size()) {
                return std::unexpected(std::string("the manifest exceeds 1 MB"));
            }
            body.append(chunk);
            return {};
        },
    };
    auto answered = http_get(settings.network, request, handlers);
    if (!answered) return std::unexpected(std::move(answered.error().text));
    return body;
}

}  // namespace

bool update_version_differs(const SemVer& current, const SemVer& release) { return !(current == release); }

std::expected<std::optional<UpdateRecord>, std::string> build_updater(const UpdaterSettings& settings,
                                                                      std::string_view manifest_url,
                                                                      std::string_view label) {
    const auto endpoint = core::parse_web_url(manifest_url);
    if (!endpoint || endpoint->scheme != "https") {
        return std::unexpected(
            core::fill("The update manifest URL is invalid: {}", {"the endpoint is not an https URL"}));
    }
    const auto current = parse_semver(settings.current_version);
    // The decoded key is thrown away, as this only tests that the text is base64. If both tests
    // fail, the message names the version.
    if (!current || !core::base64_decode(settings.pubkey)) {
        return std::unexpected(core::fill("Could not initialize the updater: {}",
                                          {current ? "the public key is not base64" : "the version is not semantic"}));
    }
    const auto fail = [label](std::string_view why) {
        return std::unexpected(core::fill("Could not read or verify the {} update manifest: {}", {label, why}));
    };
    auto body = fetch_manifest(settings, endpoint->serialize());
    if (!body) return fail(body.error());
    auto record = read_manifest(settings, *body);
    if (!record) return fail(record.error());
    // read_manifest only made sure that the version is text; its form is checked here, before the
    // comparison needs it.
    const auto release = parse_semver(record->version);
    if (!release) return fail(core::fill("the manifest version {} is not a semantic version", {record->version}));
    // An empty optional is a success meaning there is no update, distinct from the error results
    // above.
    if (!update_version_differs(*current, *release)) return std::nullopt;
    return std::move(*record);
}

}  // namespace veltrane::updates
