// Large command answers cross to the page gzip-packed. The web view takes a
// scheme answer in small pieces, each its own trip through the main loops of
// both processes, so an answer's cost grows with its bytes far more than its
// making does: a 130 KB history page took several times as long to cross as
// to read. Event JSON packs to about a tenth; the page unpacks it with the
// engine's own DecompressionStream (the bridge script).
//
// Unpacking is not free either: the engine copies an unpacked answer several
// times over into fresh memory, on the page's one thread. When the page has
// several answers in flight (a history read a few pages at a time) that
// thread is the bottleneck, so the page asks for those answers as they are,
// and they cross whole, as script message replies (ipc_replies.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::desktop {

// Answers shorter than this go as they are: packing them saves no piece.
inline constexpr std::size_t kPackedAnswerBytes = 16 * 1024;

// The header that marks a packed answer, exposed to the page's fetch.
inline constexpr std::string_view kPackedHeader = "Veltrane-Packed";

// The request header by which the page asks for an answer as it is.
inline constexpr std::string_view kUnpackedHeader = "Veltrane-Unpacked";

// Whether an answer goes packed: a large JSON success the page did not ask to have as it is.
[[nodiscard]] bool packs(int status, std::string_view content_type, std::size_t size, bool asked_unpacked);

// `body` as gzip, or none when packing failed (the answer then goes as it is).
[[nodiscard]] std::optional<std::string> gzip_packed(std::string_view body);

}  // namespace veltrane::desktop
