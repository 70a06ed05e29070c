// Reading files whose rules name some keys and ignore all others (agent
// tools' settings): a key repeated in one object must fail only when the
// rules read it. The parse keeps every rule of parse_json but marks the key's
// value instead of refusing the text: the marker is a binary value, which no
// typed read accepts, while keys nobody reads never matter.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace veltrane::core {

// `map_path` names, by the object keys that lead to it from the root, one
// object whose member names are data rather than record keys (a map of
// providers by name): a name repeated there keeps its later value, while
// repeats inside that value are still marked.
[[nodiscard]] std::expected<Json, std::string> parse_json_marking_repeats(
    std::string_view text, std::span<const std::string_view> map_path = {});

}  // namespace veltrane::core
