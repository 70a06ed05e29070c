// Full Unicode lower-casing of UTF-8 text, for case-insensitive matching of
// names and paths: the default (locale-free) mapping of Unicode's
// SpecialCasing and UnicodeData, one character sometimes becoming several
// ("İ" becomes "i̇"), with the context rule that makes a word-final capital
// sigma "ς". Backed by ICU's case mapping data.
#pragma once

#include <string>
#include <string_view>

namespace veltrane::core {

// `text` lower-cased. Ill-formed UTF-8 sequences are read as U+FFFD first,
// so the answer is always well-formed. ASCII-only text takes a fast path.
//
// The sigma rule looks only across letters and case-ignorable characters,
// and "/" is neither, so lower-casing a path equals lower-casing each of
// its components and joining them again with "/".
std::string to_lower_full(std::string_view text);

}  // namespace veltrane::core
