// Discovery reports problems as codes, never as sentences: the page turns
// each code into text in the user's language. A diagnostic is a bare code
// (lower-case ASCII letters, digits and '_') or a code, U+001F and a detail.
#pragma once

#include <string>
#include <string_view>

namespace veltrane::discovery {

namespace diagnostic {
// The probe error of a row whose probe ended without a result.
inline constexpr std::string_view kRuntimeProbeIncomplete = "runtime_probe_incomplete";
// The whole rejection text of a scan that could not be completed.
inline constexpr std::string_view kLocalScanFailed = "local_scan_failed";
// A row without discovery rules whose executable was found.
inline constexpr std::string_view kRuntimeModelFormatUnsupported = "runtime_model_format_unsupported";
// The last warning of every runtime that reports models.
inline constexpr std::string_view kModelsUnverified = "models_unverified";
}  // namespace diagnostic

inline constexpr std::string_view kDetailSeparator = "\x1f";

// `code`, U+001F and `detail`, with every U+001F of the detail made a space.
std::string diagnostic_with_detail(std::string_view code, std::string_view detail);

// The same with a path as the detail, written as text (invalid UTF-8 becomes U+FFFD).
std::string diagnostic_with_path(std::string_view code, std::string_view path);

}  // namespace veltrane::discovery
