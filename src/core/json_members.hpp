// Reading the members of JSON that came from outside (an agent's message, a
// stored record) without trusting its shape: every accessor takes any value
// and answers "absent" for a value that is no object, a missing key, or a
// member of another type.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace veltrane::core {

// The text of `value`, or nullptr when it is no text.
const std::string* as_text(const Json& value);

// The member `key` of `object`, or nullptr.
const Json* find_member(const Json& object, std::string_view key);

// The member `key` of `object`, or a null value.
const Json& member_or_null(const Json& object, std::string_view key);

// The text member `key` of `object`, or nullptr when it is absent or not text.
const std::string* text_member(const Json& object, std::string_view key);

// The text member `key` of `object`, or empty text.
std::string text_member_or_empty(const Json& object, std::string_view key);

// Whether the text member `key` of `object` is `expected`.
bool text_member_is(const Json& object, std::string_view key, std::string_view expected);

// Whether the member `key` of `object` is the boolean true.
bool member_is_true(const Json& object, std::string_view key);

}  // namespace veltrane::core
