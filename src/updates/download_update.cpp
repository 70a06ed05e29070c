/*
 * Downloads the pending update and attaches it to the state once its signature holds.
 * download_app_update copies the record under the lock, lets go of it for the transfer, and takes
 * it again to store the package. In between, fetch_verified_package streams the body to a file,
 * reporting each piece through write_download_event_json, and verifies the file as a whole. On a
 * failure the partial file is closed with its PackageFile and no Finished event is sent.
 */
#include "updates/download_update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/json_object_writer.hpp"
#include "core/text.hpp"
#include "updates/minisign.hpp"
#include "updates/redirect_policy.hpp"

namespace veltrane::updates {
namespace {

// Reads errno, so it has to be called straight after the call that failed.
std::string storing_failed() { return core::fill("could not store the download: {}", {core::os_error_text(errno)}); }

// An unnamed file in `folder`, or on a file system without those a named
// one removed at once: nothing of it outlasts its last holder.
[[nodiscard]] std::expected<core::UniqueFd, std::string> open_package_file(const std::filesystem::path& folder) {
    // Makes the last folder of the path only; a missing parent is an error, an existing folder is
    // not.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(storing_failed());
    core::UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file) return file;
    // These errors are how a kernel or file system without O_TMPFILE answers. Others, such as a
    // missing permission, would stop a named file as well and are reported at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(storing_failed());
    // mkostemp replaces the X's in place, and unlink below needs that final name. The file lives
    // on through its descriptor.
    std::string name = (folder / ".update-package-XXXXXX").string();
    file.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) return std::unexpected(storing_failed());
    ::unlink(name.c_str());
    return file;
}

[[nodiscard]] bool write_all(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        // One call may take just part of the bytes: if 60 of 100 are written, the loop goes on
        // with the remaining 40.
        const ssize_t wrote = ::write(file, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The service's part: one GET written to a file in `folder` as it arrives,
// then the signature over the file, so that no more than a piece of the
// package is ever held in memory.
[[nodiscard]] std::expected<PackageFile, std::string> fetch_verified_package(const UpdaterSettings& settings,
                                                                            const UpdateRecord& update,
                                                                            const SendDownloadEvent& send,
                                                                            const std::filesystem::path& folder,
                                                                            bool& started) {
    // Read before the file is made and the request sent, so a bad key in the settings costs no
    // download.
    auto key = read_minisign_public_key(settings.pubkey);
    if (!key) return std::unexpected(std::move(key.error()));
    auto file = open_package_file(folder);
    if (!file) return std::unexpected(std::move(file.error()));
    PackageFile package{std::move(*file), 0};
    HttpRequest request{update.download_url_text(), {}, "Veltrane/" + settings.current_version,
                        std::chrono::duration_cast<std::chrono::milliseconds>(update.timeout), {}};
    for (const auto& [name, value] : update.headers) request.headers.push_back({name, value});
    // Applies only when the record brings no headers of its own; a record with any must name its
    // own Accept.
    if (request.headers.empty()) request.headers.push_back({"Accept", "application/octet-stream"});
    request = configure_update_client(settings.hosts, std::move(request));
    request.body_until_close = true;

    // Set by the head handler, then read by the chunk handler and by the length check after the
    // transfer. It stays empty when the server gives no usable length.
    std::optional<std::uint64_t> content_length;
    const HttpHandlers handlers{
        [&content_length](const HttpResponseHead& head) -> std::expected<void, std::string> {
            if (head.status < 200 || head.status > 299) {
                return std::unexpected(
                    core::fill("Download request failed with status: {}", {status_with_reason(head.status)}));
            }
            content_length = read_content_length(head.visible_header("content-length"));
            // Refuses by the announced size, before any of the body is stored.
            if (content_length && *content_length > kPackageLimit) {
                return std::unexpected(std::string("the update package exceeds 1024 MB"));
            }
            return {};
        },
        [&](std::string_view chunk) -> std::expected<void, std::string> {
            // The bytes that arrive are counted as well, because the announced length may be
            // absent or wrong. The subtraction cannot wrap, as the size never passes the limit:
            // with 10 bytes of room, a chunk of 10 fits and one of 11 is refused.
            if (chunk.size() > kPackageLimit - package.size) {
                return std::unexpected(std::string("the update package exceeds 1024 MB"));
            }
            // Sent with the first chunk and not with the head, so a refused answer produces no
            // events at all. `started` belongs to the caller, which uses it to see whether this
            // was sent.
            if (!started) write_download_event_json(send, DownloadEvent::started, content_length);
            started = true;
            // Progress follows only after the write, so the reported lengths add up to what is in
            // the file.
            if (!write_all(package.file.get(), chunk)) return std::unexpected(storing_failed());
            package.size += chunk.size();
            write_download_event_json(send, DownloadEvent::progress, chunk.size());
            return {};
        },
    };
    if (auto answered = http_get(settings.network, request, handlers); !answered) {
        return std::unexpected(std::move(answered.error().text));
    }
    // A transfer cut short is named as such here, for example 600 of 1000 bytes, and not as a bad
    // signature. Without an announced length the signature alone decides.
    if (content_length && *content_length != package.size) {
        return std::unexpected(core::fill("the download ended after {} of {} bytes",
                                          {std::to_string(package.size), std::to_string(*content_length)}));
    }
    // The version is handed to the verification only when the settings demand that it be signed.
    const std::optional<std::string_view> version =
        settings.require_signed_version ? std::optional<std::string_view>(update.version) : std::nullopt;
    // Runs over the finished file, and `package` is returned only after it succeeds, so callers
    // never receive an unverified one.
    if (auto verified = verify_minisign_file(*key, update.signature, package.file.get(), package.size, version);
        !verified) {
        return std::unexpected(std::move(verified.error()));
    }
    return package;
}

}  // namespace

// `length` is the total for Started and the size of one chunk for Progress; Finished has no data
// and ignores it.
void write_download_event_json(const SendDownloadEvent& send, DownloadEvent event,
                               std::optional<std::uint64_t> length) {
    std::string out;
    core::JsonObjectWriter writer(out);
    switch (event) {
        case DownloadEvent::started:
            writer.string("event", "Started");
            // A length of 1000 gives {"contentLength":1000}; an unknown one gives an empty object,
            // not a zero.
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

// Nothing means that the length is unknown, which callers treat as no announcement and not as an
// error.
std::optional<std::uint64_t> read_content_length(std::optional<std::string_view> header) {
    if (!header) return std::nullopt;
    std::string_view digits = *header;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // "+42" is read as 42, while "", "-1", "++1" and "42, 42" give nothing.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches numbers too large for 64 bits: 18446744073709551615 is accepted, one more is not.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The caller must hold the busy flag throughout. The lock is free during the transfer, so
// otherwise another check could replace the pending update and this package would be attached to
// the wrong one.
std::expected<void, std::string> download_app_update(const UpdaterSettings& settings, AppUpdates& updates,
                                                     const SendDownloadEvent& send,
                                                     const std::filesystem::path& folder) {
    std::optional<UpdateRecord> update;
    {
        auto state = lock_app_updates(updates);
        if (!state) return std::unexpected(std::move(state.error()));
        // A copy, so that the record stays usable after the lock is released.
        update = (*state)->pending;
    }
    if (!update) return std::unexpected(std::string("Check for updates and select an available update first."));

    bool started = false;
    auto package = fetch_verified_package(settings, *update, send, folder, started);
    if (!package) {
        return std::unexpected(
            core::fill("The update package download or signature verification failed: {}", {package.error()}));
    }
    // Reached when the body was empty and no chunk came, so that Finished is still preceded by a
    // Started, here with a length of 0.
    if (!started) write_download_event_json(send, DownloadEvent::started, package->size);
    auto shared = std::make_shared<const PackageFile>(std::move(*package));
    {
        auto state = lock_app_updates(updates);
        if (!state) return std::unexpected(std::move(state.error()));
        (*state)->package = std::move(shared);
    }
    // Sent once the package is stored and the lock released, so a receiver that reacts by
    // installing finds it there and can take the lock.
    write_download_event_json(send, DownloadEvent::finished);
    return {};
}

}  // namespace veltrane::updates
