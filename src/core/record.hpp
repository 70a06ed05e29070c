// Reading typed records and typed values out of generic JSON, with the
// reader's messages: "missing field `{}`", "invalid type: {}, expected {}",
// "unknown field `{}`, expected one of ...", "invalid length {}, expected {}".
//
// A record is given as an object, or as an array of its values in declared
// order. Object members are visited in key order (byte order), so the first
// member with a wrong value is the one reported; missing fields are reported
// after all present ones, in declared order.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace veltrane::core {

// How a type error names the value it found: `integer `5``, `string "x"`,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_unexpected(const Json& value);

// "invalid type: {}, expected {}"
std::string invalid_type(const Json& value, std::string_view expected);

[[nodiscard]] std::expected<std::string, std::string> read_string(const Json& value);
[[nodiscard]] std::expected<bool, std::string> read_bool(const Json& value);
[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(const Json& value);
[[nodiscard]] std::expected<std::uint64_t, std::string> read_u64(const Json& value);
[[nodiscard]] std::expected<std::int32_t, std::string> read_i32(const Json& value);
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value);

enum class Presence {
    required,   // missing: "missing field `{}`"; null: a type error
    optional,   // missing or null: absent, `read` is not called
    defaulted,  // missing: default kept; null: a type error
    // Like `optional` in both forms, and may also be left off the end of the
    // array form (an optional field that carries a default).
    optional_defaulted,
};

enum class UnknownKeys { ignore, refuse };

struct FieldSpec {
    std::string_view name;
    Presence presence;
    std::function<std::expected<void, std::string>(const Json&)> read;
};

// Reads `value` as the record `record_name` through `fields`.
[[nodiscard]] std::expected<void, std::string> read_record(const Json& value, std::string_view record_name,
                                                           std::span<const FieldSpec> fields, UnknownKeys unknown);

// Helpers for building FieldSpecs that store into a member.
template <class T, class Reader>
FieldSpec field(std::string_view name, Presence presence, T& target, Reader reader) {
    return {name, presence, [&target, reader](const Json& v) -> std::expected<void, std::string> {
                auto got = reader(v);
                if (!got) return std::unexpected(std::move(got.error()));
                target = std::move(*got);
                return {};
            }};
}

}  // namespace veltrane::core
