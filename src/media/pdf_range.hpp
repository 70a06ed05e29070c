// One range of a PDF artifact's bytes for the page's viewer. Every call
// repeats the checks of a preview (window, containment, limit, signature),
// so a range needs nothing from an earlier call; at most 1 MiB is read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veltrane::media {

inline constexpr std::uint64_t kPdfRangeLimitBytes = 1'048'576;

// The bytes from `offset`, at most `length` of them (fewer at the end of the
// file, none at its very end), or one message.
[[nodiscard]] std::expected<std::string, std::string> read_pdf_chunk_blocking(std::string_view directory,
                                                                              std::string_view path,
                                                                              std::uint64_t offset,
                                                                              std::uint64_t length, bool allow_large);

}  // namespace veltrane::media
