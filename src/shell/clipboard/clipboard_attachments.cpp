/*
 * Builds the attachment list for a paste as JSON text. Each copied file URL becomes a local path,
 * is checked and resolved to its canonical path, and is listed where it lies, without a copy. When
 * there are no file URLs, a PNG or TIFF image is taken instead, written under the data directory
 * and listed as the one entry. Failures travel up as a finished message and the first one ends the
 * read, so the caller gets a whole list or none.
 */
#include "shell/clipboard/clipboard_attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/text.hpp"
#include "media/attachment_file.hpp"
#include "platform/file_url.hpp"
#include "platform/png_transcode.hpp"

namespace veltrane::shell {

namespace {

using Entries = std::vector<media::NamedPath>;

[[nodiscard]] std::expected<std::string, std::string> local_path(const std::string& url) {
    auto path = platform::local_path_of_file_url(url);
    if (path) return std::move(*path);
    switch (path.error()) {
        case platform::FileUrlProblem::invalid: return std::unexpected("The clipboard file URL is invalid.");
        case platform::FileUrlProblem::not_a_file:
            return std::unexpected("The clipboard does not contain a local file URL.");
        case platform::FileUrlProblem::no_local_path: break;
    }
    return std::unexpected("The clipboard file has been moved or cannot be accessed.");
}

// One copied file: its name and canonical path, once it is known to be a
// readable regular file.
[[nodiscard]] std::expected<media::NamedPath, std::string> copied_file(const std::string& url, std::string& canonical) {
    auto path = local_path(url);
    if (!path) return std::unexpected(path.error());
    struct stat status {};
    // The path must be absolute, since a relative one would depend on the process's working
    // directory. stat follows symbolic links, so a link to a regular file passes while a directory
    // or a pipe is refused.
    if (path->empty() || path->front() != '/' || ::stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::unexpected(core::fill("Could not add the file (missing or not a file): {}", {core::utf8_lossy(*path)}));
    }
    // The name comes from the path as copied, before links are resolved: a link /a/report.pdf to
    // /b/v7.pdf is listed as report.pdf with the path /b/v7.pdf.
    const std::string file_name = std::filesystem::path(*path).filename().string();
    if (file_name.empty() || file_name == "." || file_name == "..") return std::unexpected("The file name is invalid.");
    const std::string name = core::utf8_lossy(file_name);
    auto unreadable = [&name](int error_number) {
        return std::unexpected(core::fill("Could not read {}: {}", {name, core::os_error_text(error_number)}));
    };

    char* resolved = ::realpath(path->c_str(), nullptr);
    if (resolved == nullptr) return unreadable(errno);
    // The caller compares these raw bytes to find duplicates. The lossy text in the returned entry
    // would not do, because two different invalid names can turn into the same text.
    canonical = resolved;
    std::free(resolved);
    // Never waits: a file swapped for a pipe meanwhile must not block the main thread.
    const int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Opening only tests that the file can be read; its contents are not touched here.
    if (fd < 0) return unreadable(errno);
    ::close(fd);
    return media::NamedPath{name, core::utf8_lossy(canonical)};
}

// Every copied file once (by canonical path), or the first refusal.
[[nodiscard]] std::expected<Entries, std::string> copied_files(platform::Clipboard& clipboard) {
    Entries entries;
    std::vector<std::string> seen;
    for (const auto& url : clipboard.file_urls()) {
        std::string canonical;
        auto entry = copied_file(url, canonical);
        if (!entry) return std::unexpected(entry.error());
        // Two links to one file count as one entry, which keeps the name met first.
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
        seen.push_back(std::move(canonical));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// The figure is fixed text, while the checks use media::kMaxAttachmentBytes; change both together.
constexpr std::string_view kImageTooLarge = "The clipboard image exceeds 32 MB.";

// The copied image as PNG bytes: PNG as it is, TIFF converted; nothing when there is neither.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> copied_image(platform::Clipboard& clipboard) {
    if (auto png = clipboard.data(platform::kPngType)) {
        // An oversized PNG is refused outright, without trying the TIFF form.
        if (png->size() > media::kMaxAttachmentBytes) return std::unexpected(std::string(kImageTooLarge));
        return std::move(*png);
    }
    auto tiff = clipboard.data(platform::kTiffType);
    // No image is a success with an empty optional, kept apart from the error side.
    if (!tiff) return std::nullopt;
    if (tiff->size() > media::kMaxAttachmentBytes) return std::unexpected(std::string(kImageTooLarge));
    auto converted = platform::transcode_to_png(*tiff);
    if (converted) return std::move(*converted);
    switch (converted.error()) {
        case platform::TranscodeFailure::decode: return std::unexpected("Could not decode the clipboard image.");
        case platform::TranscodeFailure::encode: break;
    }
    return std::unexpected("Could not save the clipboard image.");
}

}  // namespace

std::string screenshot_file_name(std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    // A four-digit year gives 8 + 1 + 6 = 15 characters and the terminator, well within the
    // buffer.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return core::fill("screenshot-{}.png", {stamp});
}

std::expected<std::string, std::string> read_clipboard_attachments(platform::Clipboard& clipboard,
                                                                   const std::filesystem::path& data_dir) {
    auto files = copied_files(clipboard);
    if (!files) return std::unexpected(files.error());
    if (!files->empty()) return media::named_paths_json(*files);

    // Stamped before the image is fetched, so a slow conversion does not shift the time in the
    // name.
    const std::string name = screenshot_file_name(std::time(nullptr));
    auto image = copied_image(clipboard);
    if (!image) return std::unexpected(image.error());
    // The outer layer held no error; the inner optional is empty when the clipboard has neither
    // files nor an image.
    if (!*image) return std::string("[]");
    auto stored = media::write_attachment_file(data_dir, name, **image);
    if (!stored) return std::unexpected(stored.error());
    return media::named_paths_json({*stored});
}

}  // namespace veltrane::shell
