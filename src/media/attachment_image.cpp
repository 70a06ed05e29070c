/*
 * Reads a local image into a data URL for preview, and decodes pasted Base64 into bytes that
 * write_attachment_file stores, with each failure answered as one message.
 */
#include "media/attachment_image.hpp"

#include "core/base64.hpp"
#include "media/attachment_file.hpp"
#include "media/image_data_url.hpp"
#include "media/image_file.hpp"

namespace veltrane::media {

namespace {

std::string_view failure_message(ImageFileFailure failure) {
    switch (failure) {
        case ImageFileFailure::missing:
            return "The image does not exist or cannot be accessed. It may have been moved or deleted.";
        case ImageFileFailure::status: return "Could not read image information.";
        case ImageFileFailure::not_regular: return "This path is not an image file.";
        case ImageFileFailure::too_large: return "The image exceeds the 32 MB preview limit.";
        // `read` shares the return after the switch, which also covers a value that matches no
        // case.
        case ImageFileFailure::read: break;
    }
    return "Failed to read the image.";
}

}  // namespace

std::expected<std::string, std::string> read_attachment_image(std::string_view path) {
    // The empty test comes first because front() on an empty view is undefined.
    if (path.empty() || path.front() != '/') return std::unexpected("The image is missing an absolute local path.");
    auto bytes = read_image_bytes(std::filesystem::path(path), LastLink::follow, kImageLimitBytes);
    if (!bytes) return std::unexpected(std::string(failure_message(bytes.error())));
    return encode_image_data_url(path, std::move(*bytes), kImageLimitBytes);
}

std::expected<NamedPath, std::string> save_clipboard_file(const std::filesystem::path& data_dir, std::string_view name,
                                                          std::string_view data) {
    auto bytes = core::base64_decode(data);
    if (!bytes) return std::unexpected("Clipboard file content is invalid.");
    // The size limit is still applied there: unpadded text of 44,739,244 characters decodes to
    // 33,554,433 bytes, one over 32 MiB.
    return write_attachment_file(data_dir, name, *bytes);
}

}  // namespace veltrane::media
