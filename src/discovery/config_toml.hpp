// Reading an agent tool's TOML file: nothing for text that is not TOML or
// that nests deeper than the project's depth limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace veltrane::discovery {

// An upper bound of how deeply `text` nests tables and arrays: header and key
// parts joined by dots, inline tables and arrays. Strings and comments do not
// count; the root table is depth 0. Cheap and never recursive, so any text
// can be measured; it stops reading once the bound is over `stop_above`.
std::size_t toml_nesting_bound(std::string_view text, std::size_t stop_above = SIZE_MAX);

// The document, or nothing when it is not valid TOML or its nesting bound is
// over the project's depth limit (the same as JSON's). The parser builds and
// frees its tree recursively; keys of thousands of dotted parts must never reach it.
std::optional<toml::table> parse_config_toml(std::string_view text);

// A string key of a TOML table into `out`; false when present with another type.
bool read_toml_string(const toml::table& table, std::string_view key, std::optional<std::string>& out);

}  // namespace veltrane::discovery
