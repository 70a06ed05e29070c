// A fast first look at a large JSON text: true only when the text is one
// JSON value that the strict reader accepts (well-formed UTF-8, escapes
// with whole surrogate pairs, finite numbers, at most `max_depth` arrays or
// objects open at once, no leading byte order mark). False means "not
// sure": the strict reader then reads the text and says what is wrong.
#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane::core {

[[nodiscard]] bool plainly_valid_json(std::string_view text, std::size_t max_depth);

// The same, and no blank stands outside a string: the text can be copied
// into a compact JSON text as it is.
[[nodiscard]] bool plainly_valid_compact_json(std::string_view text, std::size_t max_depth);

}  // namespace veltrane::core
