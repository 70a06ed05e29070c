/*
 * Serves one slice of a PDF per call. The length is checked before the path is touched; size,
 * signature and offset are then checked on the opened file, and the first failure supplies the
 * message.
 */
#include "media/pdf_range.hpp"

#include <unistd.h>

#include "core/file_io.hpp"
#include "core/refusal.hpp"
#include "media/artifact_access.hpp"
#include "media/image_data_url.hpp"

namespace veltrane::media {

std::expected<std::string, std::string> read_pdf_chunk_blocking(std::string_view directory, std::string_view path,
                                                                std::uint64_t offset, std::uint64_t length,
                                                                bool allow_large) {
    if (length == 0 || length > kPdfRangeLimitBytes) return core::refuse("Each PDF read range must be between 1 byte and 1 MB.");
    auto resolved = resolve_artifact_path(directory, path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    auto open = open_resolved_artifact(*resolved);
    if (!open) return std::unexpected(std::move(open.error()));
    // The caller's consent lifts only this limit; the cap on the range length above still holds.
    if (open->size > kPreviewLimitBytes && !allow_large) {
        return core::refuse("The file exceeds the 500 MB preview limit. Select Open anyway to continue loading.");
    }
    if (auto signed_pdf = check_pdf_signature(open->fd.get()); !signed_pdf) return std::unexpected(signed_pdf.error());
    // An offset equal to the size passes. For 1000 bytes, offset 900 with length 200 gives 100
    // bytes, and offset 1000 gives an empty string.
    if (offset > open->size) return core::refuse("The PDF read range exceeds the file size.");
    // The signature check uses the same descriptor, so the position is set only after it.
    if (::lseek(open->fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return core::refuse("Could not seek to the PDF read range.");
    }
    std::string bytes;
    bool failed = false;
    bytes.resize_and_overwrite(static_cast<std::size_t>(length), [&](char* buffer, std::size_t size) {
        const auto read = core::read_up_to(open->fd.get(), buffer, size);
        failed = !read;
        return read.value_or(0);
    });
    if (failed) return core::refuse("Failed to read the PDF.");
    return bytes;
}

}  // namespace veltrane::media
