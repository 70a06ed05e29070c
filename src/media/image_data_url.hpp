// Image files as `data:` URLs for the page's image elements: the one place
// that decides which files count as images. Seven formats are known by their
// leading bytes and sent unchanged; TIFF, HEIC and HEIF are known by their
// file-name extension alone and re-encoded as PNG. Both routines hold the
// whole input and the whole answer in memory; run them on a blocking worker,
// never on the main thread. They keep no state, so any number may run at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::media {

// Previews of artifacts are bounded by 500 MiB unless the page asks for more;
// attachment and background images by 32 MiB.
inline constexpr std::uint64_t kPreviewLimitBytes = 524'288'000;
inline constexpr std::uint64_t kImageLimitBytes = 33'554'432;

// "data:<type>;base64,<Base64 of the bytes>" or one message for the page.
// `source_path` counts only for its extension (the content wins over the
// name); `bytes` are taken over and released before the answer returns. A
// limit refuses more bytes than it, before anything else is looked at.
[[nodiscard]] std::expected<std::string, std::string> encode_image_data_url(std::string_view source_path,
                                                                            std::string bytes,
                                                                            std::optional<std::uint64_t> limit);

// The same decision without the URL: succeeds exactly when
// encode_image_data_url would, with the message it would give otherwise.
// For callers that only need to know that a file is a supported image.
[[nodiscard]] std::expected<void, std::string> check_image_data(std::string_view source_path, std::string_view bytes,
                                                                std::optional<std::uint64_t> limit);

// The PNG re-encoding of a TIFF, HEIC or HEIF image, or one message; a
// limit bounds the PNG as well.
[[nodiscard]] std::expected<std::string, std::string> convert_image_to_png(std::string_view bytes,
                                                                           std::optional<std::uint64_t> limit);

}  // namespace veltrane::media
