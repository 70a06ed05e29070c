// JSON values and the project's reading and writing rules.
//
// Values are nlohmann::json: its default object is a std::map, so keys are
// kept in byte order, which makes stored texts comparable as text.
// Reading goes through a SAX handler that enforces what every parse here
// needs: exactly one value, at most 127 open arrays or objects, finite
// numbers, and (where a record asks for it) refusal of repeated keys.
// Writing never goes through nlohmann's dump: numbers follow our own
// byte-stable form (shortest round-trip, ".0" on integral floats).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltrane::core {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxJsonDepth = 127;

enum class DuplicateKeys {
    last_wins,  // generic values: a repeated key keeps its last value
    refuse,     // records read straight from text: "duplicate field `{}`"
};

// Parses exactly one JSON value, optionally surrounded by blanks.
// Errors read like "EOF while parsing a value at line 1 column 3".
[[nodiscard]] std::expected<Json, std::string> parse_json(std::string_view text,
                                                          DuplicateKeys duplicates = DuplicateKeys::last_wins,
                                                          std::size_t max_depth = kMaxJsonDepth);

// Reads a large payload without building all of it at once: the arrays and
// objects that are elements of the array reached from the root through the
// object keys of `array_path` (the tasks of a saved workspace) are kept as
// their compact text in a deferred node, and built one at a time by whoever
// walks them. Otherwise the rules of parse_json (repeated keys: last wins).
// Only the code that asked for deferral ever sees a deferred node.
[[nodiscard]] std::expected<Json, std::string> parse_json_deferring(std::string_view text,
                                                                    std::span<const std::string_view> array_path,
                                                                    std::size_t max_depth = kMaxJsonDepth);
inline constexpr std::uint64_t kDeferredSubtype = 0x76;
bool is_deferred(const Json& value);
// The value of a deferred node.
[[nodiscard]] std::expected<Json, std::string> expand_deferred(const Json& value);
// Replaces every deferred node inside `value` by its value.
void expand_deferred_values(Json& value);

// The number of arrays or objects open at the deepest point of `value`.
std::size_t json_depth(const Json& value);

// Compact form: no blanks, keys in byte order, strings escaped minimally
// (\b \t \n \f \r, other controls as \u00xx, '"' and '\\'), everything
// else written as is. Equal values always give byte-identical text.
std::string write_json_compact(const Json& value);
void append_json_compact(std::string& out, const Json& value);

// Two-space pretty form, one member or element per line, "{}" and "[]" for
// empty containers, no line feed after the last closing bracket.
std::string write_json_pretty(const Json& value);

// Appends `text` as a JSON string literal (with quotes). Invalid UTF-8 is
// written byte for byte: callers hand in text that was read as UTF-8.
void append_json_string(std::string& out, std::string_view text);

// A double in the stored form: shortest round-trip digits, integral values
// with a trailing ".0", exponent form outside 1e-5..1e16 ("1e20", "1.5e-7").
void append_json_double(std::string& out, double value);

}  // namespace veltrane::core
