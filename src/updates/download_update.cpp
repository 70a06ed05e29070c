#include "updates/download_update.hpp"

#include <charconv>

#include "core/json_object_writer.hpp"
#include "core/text.hpp"
#include "updates/minisign.hpp"
#include "updates/redirect_policy.hpp"

namespace veltrane::updates {
namespace {

// The service's part: one GET, then the signature over the whole body.
[[nodiscard]] std::expected<core::ByteBuffer, std::string> fetch_verified_package(const UpdaterSettings& settings,
                                                                                 const UpdateRecord& update,
                                                                                 const SendDownloadEvent& send,
                                                                                 bool& started) {
    auto key = read_minisign_public_key(settings.pubkey);
    if (!key) return std::unexpected(std::move(key.error()));
    HttpRequest request{update.download_url_text(), {}, "Veltrane/" + settings.current_version,
                        std::chrono::duration_cast<std::chrono::milliseconds>(update.timeout), {}};
    for (const auto& [name, value] : update.headers) request.headers.push_back({name, value});
    if (request.headers.empty()) request.headers.push_back({"Accept", "application/octet-stream"});
    request = configure_update_client(settings.hosts, std::move(request));
    request.body_until_close = true;

    core::ByteBuffer package;
    std::optional<std::uint64_t> content_length;
    const HttpHandlers handlers{
        [&content_length](const HttpResponseHead& head) -> std::expected<void, std::string> {
            if (head.status < 200 || head.status > 299) {
                return std::unexpected(
                    core::fill("Download request failed with status: {}", {status_with_reason(head.status)}));
            }
            content_length = read_content_length(head.visible_header("content-length"));
            if (content_length && *content_length > kPackageLimit) {
                return std::unexpected(std::string("the update package exceeds 1024 MB"));
            }
            return {};
        },
        [&](std::string_view chunk) -> std::expected<void, std::string> {
            if (chunk.size() > kPackageLimit - package.size()) {
                return std::unexpected(std::string("the update package exceeds 1024 MB"));
            }
            if (!started) write_download_event_json(send, DownloadEvent::started, content_length);
            started = true;
            write_download_event_json(send, DownloadEvent::progress, chunk.size());
            package.append(chunk);
            return {};
        },
    };
    if (auto answered = http_get(settings.network, request, handlers); !answered) {
        return std::unexpected(std::move(answered.error().text));
    }
    if (content_length && *content_length != package.size()) {
        return std::unexpected(core::fill("the download ended after {} of {} bytes",
                                          {std::to_string(package.size()), std::to_string(*content_length)}));
    }
    const std::optional<std::string_view> version =
        settings.require_signed_version ? std::optional<std::string_view>(update.version) : std::nullopt;
    if (auto verified = verify_minisign(*key, update.signature, package.view(), version); !verified) {
        return std::unexpected(std::move(verified.error()));
    }
    return package;
}

}  // namespace

void write_download_event_json(const SendDownloadEvent& send, DownloadEvent event,
                               std::optional<std::uint64_t> length) {
    std::string out;
    core::JsonObjectWriter writer(out);
    switch (event) {
        case DownloadEvent::started:
            writer.string("event", "Started");
            writer.key("data") += length ? "{\"contentLength\":" + std::to_string(*length) + "}" : "{}";
            break;
        case DownloadEvent::progress:
            writer.string("event", "Progress");
            writer.key("data") += "{\"chunkLength\":" + std::to_string(length.value_or(0)) + "}";
            break;
        case DownloadEvent::finished:
            writer.string("event", "Finished");
            break;
    }
    writer.end();
    send(std::move(out));
}

std::optional<std::uint64_t> read_content_length(std::optional<std::string_view> header) {
    if (!header) return std::nullopt;
    std::string_view digits = *header;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::expected<void, std::string> download_app_update(const UpdaterSettings& settings, AppUpdates& updates,
                                                     const SendDownloadEvent& send) {
    std::optional<UpdateRecord> update;
    {
        auto state = lock_app_updates(updates);
        if (!state) return std::unexpected(std::move(state.error()));
        update = (*state)->pending;
    }
    if (!update) return std::unexpected(std::string("Check for updates and select an available update first."));

    bool started = false;
    auto package = fetch_verified_package(settings, *update, send, started);
    if (!package) {
        return std::unexpected(
            core::fill("The update package download or signature verification failed: {}", {package.error()}));
    }
    if (!started) write_download_event_json(send, DownloadEvent::started, package->size());
    auto shared = std::make_shared<const core::ByteBuffer>(std::move(*package));
    {
        auto state = lock_app_updates(updates);
        if (!state) return std::unexpected(std::move(state.error()));
        (*state)->package = std::move(shared);
    }
    write_download_event_json(send, DownloadEvent::finished);
    return {};
}

}  // namespace veltrane::updates
