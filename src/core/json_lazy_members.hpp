// Checking a JSON text without building it, and reading a request whose
// arguments are built only when a command reads them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace veltrane::core {

// Checks that `text` is exactly one JSON value by the rules of parse_json
// (the same error texts) without building anything.
[[nodiscard]] std::expected<void, std::string> check_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Reads a request whose arguments most commands never look at, or look at
// only in part: the values of the object reached from the root through the
// keys of `object_path` (a request's "args") become lazy nodes that note
// where their text lies in `text`, and only the ones a command reads are
// built, by expand_lazy_member over the same text (kept by the caller as
// long as the nodes). Nothing of a member's text is copied until then. The
// whole text is checked first, so a malformed value anywhere is refused as
// parse_json refuses it. Repeated keys: the last wins.
[[nodiscard]] std::expected<Json, std::string> parse_json_lazy_members(std::string_view text,
                                                                       std::span<const std::string_view> object_path,
                                                                       std::size_t max_depth = kMaxJsonDepth);
inline constexpr std::uint64_t kLazyMemberSubtype = 0x77;
bool is_lazy_member(const Json& value);
// The value of a lazy node read from `text`, with the elements of the array
// at `deferred_array_path` left deferred as parse_json_deferring leaves them.
[[nodiscard]] std::expected<Json, std::string> expand_lazy_member(
    const Json& value, std::string_view text, std::span<const std::string_view> deferred_array_path = {});

}  // namespace veltrane::core
