/*
 * Turns image bytes into a data URL, or only tells whether that would work. image_form makes the
 * choice for both check_image_data and encode_image_data_url: a known signature means unchanged
 * bytes, otherwise the extension may allow a conversion to PNG. The limit applies to the input and
 * again to a converted PNG, but not to the longer Base64 text.
 */
#include "media/image_data_url.hpp"

#include <array>
#include <cstring>

#include "core/base64.hpp"
#include "core/text.hpp"
#include "core/unicode_case.hpp"
#include "media/file_extension.hpp"
#include "platform/png_transcode.hpp"

namespace veltrane::media {

namespace {

constexpr std::string_view kUnsupported = "This file is not a supported image or its contents are damaged.";

// Whole division by 1 MiB: 33,554,432 gives 32 and 524,288,000 gives 500, while a limit below
// 1,048,576 would read as 0.
std::string limit_message(std::uint64_t limit) {
    return core::fill("The image exceeds the {} MB preview limit.", {std::to_string(limit / 1'048'576)});
}

bool has_at(std::string_view bytes, std::size_t offset, std::string_view expected) {
    // The size test must come first, since substr throws when the offset lies past the end.
    return bytes.size() >= offset + expected.size() && bytes.substr(offset, expected.size()) == expected;
}

// The signature table, tested in order; the first match decides.
std::optional<std::string_view> sniff_mime_type(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (has_at(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (has_at(bytes, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (has_at(bytes, 0, "GIF87a"sv) || has_at(bytes, 0, "GIF89a"sv)) return "image/gif";
    // Bytes 4 to 7 are skipped because they hold the RIFF size, which differs from file to file.
    if (has_at(bytes, 0, "RIFF"sv) && has_at(bytes, 8, "WEBP"sv)) return "image/webp";
    if (has_at(bytes, 0, "BM"sv)) return "image/bmp";
    // The sv suffix is needed for the zero bytes: as a plain C string this signature would end at
    // once and match every input.
    if (has_at(bytes, 0, "\x00\x00\x01\x00"sv)) return "image/x-icon";
    // The text covers bytes 4 to 10 and byte 11 completes "avif" or "avis"; has_at vouches for 11
    // bytes only, hence the separate size test.
    if (bytes.size() >= 12 && has_at(bytes, 4, "ftypavi"sv) && (bytes[11] == 'f' || bytes[11] == 's')) {
        return "image/avif";
    }
    return std::nullopt;
}

bool is_converted_extension(std::string_view path) {
    const auto extension = file_extension(path);
    // The whole extension is compared after lowering: "SCAN.TIF" counts, "a.tiff.bak" does not.
    if (!extension || !core::is_valid_utf8(*extension)) return false;
    const std::string lowered = core::to_lower_full(*extension);
    return lowered == "tif" || lowered == "tiff" || lowered == "heic" || lowered == "heif";
}

// "data:<type>;base64,<text>" written once into a buffer of its final length.
std::string data_url(std::string_view mime_type, std::string_view bytes) {
    constexpr std::string_view kScheme = "data:";
    constexpr std::string_view kMarker = ";base64,";
    // Three bytes of image/png give 5 + 9 + 8 + 4 = 26 characters.
    const std::size_t length = kScheme.size() + mime_type.size() + kMarker.size() + core::base64_encoded_size(bytes.size());
    std::string url;
    // Skips filling the buffer with zeros first, so the callback has to write all `length`
    // characters itself.
    url.resize_and_overwrite(length, [&](char* out, std::size_t) {
        out = std::copy(kScheme.begin(), kScheme.end(), out);
        out = std::copy(mime_type.begin(), mime_type.end(), out);
        out = std::copy(kMarker.begin(), kMarker.end(), out);
        core::base64_encode_into(bytes, out);
        return length;
    });
    return url;
}

// Swapping with an empty string gives the memory back, where clear() may keep the capacity.
void release(std::string& bytes) { std::string().swap(bytes); }

}  // namespace

std::expected<std::string, std::string> convert_image_to_png(std::string_view bytes,
                                                             std::optional<std::uint64_t> limit) {
    auto png = platform::transcode_to_png(bytes);
    if (!png) {
        return std::unexpected(std::string(png.error() == platform::TranscodeFailure::decode
                                               ? "Failed to decode the image."
                                               : "Failed to convert the image."));
    }
    // A small compressed input can grow past the limit as PNG, so passing the input check is not
    // enough.
    if (limit && png->size() > *limit) return std::unexpected("Converted image: " + limit_message(*limit));
    return std::move(*png);
}

namespace {

// How a file's bytes become an image for the page: sent as they are, or re-encoded as PNG.
struct ImageForm {
    // Views a string literal, so it stays valid after the image bytes are released.
    std::optional<std::string_view> sniffed_type;  // set: sent unchanged with this type
};

[[nodiscard]] std::expected<ImageForm, std::string> image_form(std::string_view source_path, std::string_view bytes,
                                                               std::optional<std::uint64_t> limit) {
    // Exactly the limit passes and one byte more fails; without a value there is no bound.
    if (limit && bytes.size() > *limit) return std::unexpected(limit_message(*limit));
    // Content is asked before the name, so PNG bytes in "a.tiff" go out unchanged as image/png.
    if (const auto mime_type = sniff_mime_type(bytes)) return ImageForm{mime_type};
    if (!is_converted_extension(source_path)) return std::unexpected(std::string(kUnsupported));
    return ImageForm{std::nullopt};
}

}  // namespace

std::expected<void, std::string> check_image_data(std::string_view source_path, std::string_view bytes,
                                                  std::optional<std::uint64_t> limit) {
    auto form = image_form(source_path, bytes, limit);
    if (!form) return std::unexpected(std::move(form.error()));
    // The leading bytes settle it for these formats; nothing is decoded, just as
    // encode_image_data_url would not.
    if (form->sniffed_type) return {};
    // The PNG is thrown away: only a real conversion shows whether encoding would succeed, so this
    // costs as much as one.
    auto png = convert_image_to_png(bytes, limit);
    if (!png) return std::unexpected(std::move(png.error()));
    return {};
}

std::expected<std::string, std::string> encode_image_data_url(std::string_view source_path, std::string bytes,
                                                              std::optional<std::uint64_t> limit) {
    auto form = image_form(source_path, bytes, limit);
    if (!form) {
        // A by-value parameter may live until the caller's full expression ends, so the memory is
        // freed by hand.
        release(bytes);
        return std::unexpected(std::move(form.error()));
    }
    if (form->sniffed_type) {
        std::string url = data_url(*form->sniffed_type, bytes);
        release(bytes);
        return url;
    }
    auto png = convert_image_to_png(bytes, limit);
    // Freed before the Base64 text is built, so the source, the PNG and the URL are not all held
    // at once.
    release(bytes);
    if (!png) return std::unexpected(std::move(png.error()));
    return data_url("image/png", *png);
}

}  // namespace veltrane::media
