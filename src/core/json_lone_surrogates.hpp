// JSON texts whose strings hold a lone UTF-16 surrogate escape.
//
// The JSON grammar allows "\ud83d" without its pair, and a writer that cuts
// a string between the two halves of a character (JavaScript's
// JSON.stringify, Python's json.dumps) produces one; the reader refuses
// such a text, since the string is no UTF-8. An agent's line that would
// otherwise be lost is read with U+FFFD in place of each lone half, as
// invalid bytes of an agent's plain output are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::core {

// The text with every lone surrogate escape written as \ufffd (a pair of a
// high and a low one is kept); none when the text has no lone surrogate escape.
std::optional<std::string> mend_lone_surrogate_escapes(std::string_view json_text);

}  // namespace veltrane::core
