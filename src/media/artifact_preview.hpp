// Reading one artifact for the preview pane: the text of a UTF-8 file, an
// image as a data URL, a marker for a PDF (whose bytes the page fetches in
// ranges) or a marker for a file over the preview limit. Runs as one job on
// the blocking pool; nothing is written and no state is kept between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::media {

// Even when the page lifts the preview limit, a text or an image is never
// read past this: larger files answer the read failure rather than ending
// the process for want of memory. PDFs are read in ranges at any size.
inline constexpr std::uint64_t kReadCeilingBytes = std::uint64_t{1} << 30;

struct ArtifactContent {
    std::string path;  // canonical, as UTF-8 with U+FFFD for other bytes
    std::string content;
    std::optional<std::string> image_data_url;
    bool pdf = false;
    bool too_large = false;
    std::uint64_t bytes = 0;
};

// Keys in the order path, content, imageDataUrl, pdf, tooLarge, bytes; the
// image URL, pdf and tooLarge only when present (never null or false).
std::string artifact_content_json(const ArtifactContent& content);

// The answer without text: empty content, the size, tooLarge when asked.
ArtifactContent artifact_metadata_content(const std::filesystem::path& canonical_path, std::uint64_t size,
                                          bool too_large);

bool contains_nul_byte(std::string_view bytes);

[[nodiscard]] std::expected<ArtifactContent, std::string> read_artifact_blocking(std::string_view directory,
                                                                                 std::string_view path,
                                                                                 bool allow_large);

}  // namespace veltrane::media
