/*
 * Turns a path inside a run directory into one answer for the preview pane. read_artifact_blocking
 * resolves the path, opens it and hands the descriptor to read_open_artifact, which checks the
 * size first, the extension second and the bytes last. Each successful answer starts from
 * artifact_metadata_content and then gains at most one of a PDF mark, an image URL or text.
 * artifact_content_json turns that answer into JSON text.
 */
#include "media/artifact_preview.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "core/file_io.hpp"
#include "core/json_object_writer.hpp"
#include "core/refusal.hpp"
#include "core/text.hpp"
#include "media/artifact_access.hpp"
#include "media/file_extension.hpp"
#include "media/image_data_url.hpp"

namespace veltrane::media {

namespace {

constexpr std::string_view kReadFailed = "Failed to read the file.";
constexpr std::string_view kNotUtf8 =
    "This file is not UTF-8 text. Open it with the system application or view it in the file manager.";
constexpr std::string_view kBinary =
    "This file contains binary data. Open it with the system application or view it in the file manager.";

// "svg" is not listed, so an SVG file takes the text route and is answered as its source.
constexpr std::array<std::string_view, 12> kImageExtensions = {"png", "jpg",  "gif",  "bmp",  "ico",  "tif",
                                                               "jpeg", "webp", "avif", "tiff", "heic", "heif"};

// The extension folded in ASCII only; empty when there is none or it is not UTF-8.
std::string folded_extension(const std::filesystem::path& path) {
    const auto extension = file_extension(path.native());
    if (!extension || !core::is_valid_utf8(*extension)) return {};
    std::string folded(*extension);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Up to `bound` bytes of `fd`, into one buffer sized from `expected_size`
// (the size the file reported) and grown only when the file has grown.
[[nodiscard]] std::expected<std::string, int> read_bounded(int fd, std::uint64_t expected_size, std::uint64_t bound) {
    std::string data;
    std::size_t filled = 0;
    // The extra byte asks for more than the file should hold, so a short read proves the end: a
    // 10-byte file gets capacity 11, reads 10 and finishes in one pass.
    std::size_t capacity = static_cast<std::size_t>(std::min(expected_size + 1, bound));
    int error = 0;
    for (;;) {
        bool at_end = false;
        // Bytes of earlier passes survive the resize, and the returned count becomes the string's
        // length. The callback can only return a length, so a read error leaves through `error`.
        data.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
            const auto read = core::read_up_to(fd, buffer + filled, size - filled);
            if (!read) {
                error = read.error();
                return filled;
            }
            at_end = filled + *read < size;
            filled += *read;
            return filled;
        });
        if (error != 0) return std::unexpected(error);
        if (at_end || capacity >= bound) return data;
        // Reached only when the buffer came back full below the bound: a file reported as 10 bytes
        // that has grown is retried at 22, then 44, and so on up to the bound.
        capacity = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, bound));
    }
}

[[nodiscard]] std::expected<ArtifactContent, std::string> read_open_artifact(const std::filesystem::path& file,
                                                                             OpenArtifact open, bool allow_large) {
    // This comes before the extension check, so a PDF over the limit also answers tooLarge,
    // without the pdf mark, until allow_large is set.
    if (open.size > kPreviewLimitBytes && !allow_large) return artifact_metadata_content(file, open.size, true);

    const std::string extension = folded_extension(file);
    if (extension == "pdf") {
        if (auto signed_pdf = check_pdf_signature(open.fd.get()); !signed_pdf) return std::unexpected(signed_pdf.error());
        ArtifactContent answer = artifact_metadata_content(file, open.size, false);
        answer.pdf = true;
        return answer;
    }
    const bool image = std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();

    const std::uint64_t limit = allow_large ? kReadCeilingBytes : kPreviewLimitBytes;
    if (open.size > limit) return core::refuse(kReadFailed);  // only past the ceiling: the limit answered above
    // One byte past the limit tells a file of exactly the limit, which passes, from one that grew
    // after its size was taken.
    auto bytes = read_bounded(open.fd.get(), open.size, limit + 1);
    if (!bytes) return core::refuse(kReadFailed);
    if (bytes->size() > limit) {
        if (allow_large) return core::refuse(kReadFailed);
        // The buffer stops at limit + 1 bytes, so its length could understate a grown file; the
        // descriptor is asked again for the size.
        struct stat status {};
        if (::fstat(open.fd.get(), &status) != 0) return core::refuse(kCouldNotReadInfo);
        return artifact_metadata_content(file, static_cast<std::uint64_t>(status.st_size), true);
    }
    open.fd.reset();  // everything needed is in memory

    // Counts the bytes actually read, since the file may have changed after it was opened, and
    // must run before `bytes` is moved from below.
    ArtifactContent answer = artifact_metadata_content(file, bytes->size(), false);
    if (image) {
        auto url = encode_image_data_url(file.native(), std::move(*bytes),
                                         allow_large ? std::nullopt : std::optional(kPreviewLimitBytes));
        if (!url) return std::unexpected(std::move(url.error()));
        answer.image_data_url = std::move(*url);
        return answer;
    }
    // NUL is valid UTF-8, so "a\0b" passes this test and needs the next one.
    if (!core::is_valid_utf8(*bytes)) return core::refuse(kNotUtf8);
    if (contains_nul_byte(*bytes)) return core::refuse(kBinary);
    answer.content = std::move(*bytes);
    return answer;
}

}  // namespace

std::string artifact_content_json(const ArtifactContent& content) {
    std::string out;
    // The 64 leaves room for keys and punctuation; escaping can need more, and then the string
    // just grows.
    out.reserve(content.path.size() + content.content.size() + content.image_data_url.value_or("").size() + 64);
    core::JsonObjectWriter writer(out);
    writer.string("path", content.path);
    writer.string("content", content.content);
    if (content.image_data_url) writer.string("imageDataUrl", *content.image_data_url);
    if (content.pdf) writer.boolean("pdf", true);
    if (content.too_large) writer.boolean("tooLarge", true);
    writer.key("bytes") += std::to_string(content.bytes);
    writer.end();
    return out;
}

ArtifactContent artifact_metadata_content(const std::filesystem::path& canonical_path, std::uint64_t size,
                                          bool too_large) {
    ArtifactContent answer;
    answer.path = core::utf8_lossy(canonical_path.native());
    answer.too_large = too_large;
    answer.bytes = size;
    return answer;
}

bool contains_nul_byte(std::string_view bytes) { return std::memchr(bytes.data(), 0, bytes.size()) != nullptr; }

std::expected<ArtifactContent, std::string> read_artifact_blocking(std::string_view directory, std::string_view path,
                                                                   bool allow_large) {
    auto resolved = resolve_artifact_path(directory, path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto open = open_resolved_artifact(*resolved);
    if (!open) return std::unexpected(std::move(open.error()));
    try {
        return read_open_artifact(resolved->file, std::move(*open), allow_large);
    } catch (const std::bad_alloc&) {
        // A large file the system has no memory for fails this read only.
        return core::refuse(kReadFailed);
    }
}

}  // namespace veltrane::media
