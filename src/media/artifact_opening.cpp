#include "media/artifact_opening.hpp"

#include <array>
#include <utility>

#include "core/text.hpp"
#include "core/unicode_case.hpp"
#include "media/artifact_access.hpp"
#include "media/file_extension.hpp"

namespace veltrane::media {

namespace {

// Our own table: the type comes from the name alone, never from the file's
// content, so a script named notes.md opens in a text viewer, not as a
// program.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kOpenTypes{{
    {"md", "text/markdown"},
    {"htm", "text/html"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"tif", "image/tiff"},
    {"svg", "image/svg+xml"},
    {"mp4", "video/mp4"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/x-wav"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"tiff", "image/tiff"},
    {"heic", "image/heif"},
    {"heif", "image/heif"},
    {"mdown", "text/markdown"},
    {"markdown", "text/markdown"},
}};

constexpr std::string_view kCouldNotOpen = "Could not open this file.";
constexpr std::string_view kSystemCouldNotOpen = "The system could not open this file.";

}  // namespace

std::optional<std::string_view> open_allow_listed_type(std::string_view extension) {
    if (!core::is_valid_utf8(extension)) return std::nullopt;
    const std::string lowered = core::to_lower_full(extension);
    for (const auto& [name, type] : kOpenTypes) {
        if (name == lowered) return type;
    }
    return std::nullopt;
}

std::expected<void, std::string> open_artifact_blocking(platform::FileOpener& opener, std::string_view directory,
                                                        std::string_view path, bool reveal) {
    auto artifact = resolve_artifact_path(directory, path);
    if (!artifact) return std::unexpected(std::move(artifact.error()));
    // The canonical path is absolute, so a name starting with "-" is never
    // taken for an option by the application it reaches.
    const std::string& file = artifact->file.native();
    std::expected<void, platform::OpenerFailure> opened;
    if (reveal) {
        opened = opener.reveal(file);
    } else {
        const auto extension = file_extension(file);
        const auto type = extension ? open_allow_listed_type(*extension) : std::nullopt;
        if (!type) return std::unexpected(std::string(kViewInFileManager));
        opened = opener.open(file, *type);
    }
    if (opened) return {};
    return std::unexpected(std::string(opened.error() == platform::OpenerFailure::cannot_run ? kCouldNotOpen
                                                                                            : kSystemCouldNotOpen));
}

}  // namespace veltrane::media
