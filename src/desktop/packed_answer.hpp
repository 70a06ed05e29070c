// Large command answers cross to the page gzip-packed. The web view takes a
// scheme answer in small pieces, each its own trip through the main loops of
// both processes, so an answer's cost grows with its bytes far more than its
// making does: a 130 KB history page took several times as long to cross as
// to read. Event JSON packs to about a tenth; the page unpacks it with the
// engine's own DecompressionStream (the bridge script).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::desktop {

// Answers shorter than this go as they are: packing them saves no piece.
inline constexpr std::size_t kPackedAnswerBytes = 16 * 1024;

// The header that marks a packed answer, exposed to the page's fetch.
inline constexpr std::string_view kPackedHeader = "Veltrane-Packed";

// `body` as gzip, or none when packing failed (the answer then goes as it is).
[[nodiscard]] std::optional<std::string> gzip_packed(std::string_view body);

}  // namespace veltrane::desktop
