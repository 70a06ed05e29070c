// Decoding images through gdk-pixbuf: re-encoding one (TIFF from the
// clipboard, say) as PNG, and checking that one decodes whole. Both refuse an
// image larger than the pixel guard before its pixels exist.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veltrane::platform {

// Decoded images larger than this many pixels are refused before their
// pixels are allocated (a small compressed file can describe a huge one).
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{16384} * 16384;

enum class TranscodeFailure {
    decode,  // not an image the loaders read, or too large
    encode,  // decoded, but no PNG could be written
};

[[nodiscard]] std::expected<std::string, TranscodeFailure> transcode_to_png(std::string_view image_bytes);

// True when the installed loaders decode every pixel of `image_bytes`
// (PNG, JPEG, GIF, WebP, BMP, ICO, TIFF, HEIC, HEIF and AVIF among them).
[[nodiscard]] bool decodes_whole_image(std::string_view image_bytes);

}  // namespace veltrane::platform
