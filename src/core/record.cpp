/*
 * Checks a parsed JSON value against a list of field specs and hands each present value to its
 * field's reader, or returns a message telling what did not fit. The shape of the value picks the
 * object or the array path, and both go through the same null handling before a reader runs. The
 * first failure ends the reading. Fields read before it have already been handed to their readers,
 * so after an error a caller's record may be partly filled.
 */
#include "core/record.hpp"

#include <limits>

#include "core/text.hpp"

namespace veltrane::core {

// The type tag picks the getter as well as the wording. Signed and unsigned integers need separate
// cases: 18446744073709551615 fetched as a signed number would be shown as `-1`.
std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return fill("boolean `{}`", {value.get<bool>() ? "true" : "false"});
        case Json::value_t::number_integer:
            return fill("integer `{}`", {std::to_string(value.get<std::int64_t>())});
        case Json::value_t::number_unsigned:
            return fill("integer `{}`", {std::to_string(value.get<std::uint64_t>())});
        case Json::value_t::number_float: {
            std::string number;
            append_json_double(number, value.get<double>());
            return fill("floating point `{}`", {number});
        }
        case Json::value_t::string:
            return "string " + debug_quote(value.get_ref<const std::string&>());
        case Json::value_t::array:
        case Json::value_t::binary:
            return "sequence";
        case Json::value_t::object:
            return "map";
    }
    // Every tag listed above returns, so this line only serves a tag outside the switch.
    return "value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return fill("invalid type: {}, expected {}", {describe_unexpected(value), expected});
}

namespace {

// For a number of the right type but outside the target's range: 3000000000 read as i32 gives
// "invalid value: integer `3000000000`, expected i32".
std::string invalid_value(const Json& value, std::string_view expected) {
    return fill("invalid value: {}, expected {}", {describe_unexpected(value), expected});
}

// The unsigned test must come first, because is_number_integer is also true for unsigned values
// and large ones would then turn negative. Floating point numbers are a type error even when
// whole, so 1.0 is refused.
template <class Int>
[[nodiscard]] std::expected<Int, std::string> read_integer(const Json& value, std::string_view name) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // The maximum of Int is never negative, so widening it to 64 unsigned bits keeps its
        // value. For i32, 2147483647 passes and 2147483648 is refused.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::unexpected(invalid_value(value, name));
        return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // Signed targets need both bounds. For an unsigned target the sign alone is checked, which
        // is enough for uint64_t, the one unsigned type read here; a narrower one would need an
        // upper bound too.
        if constexpr (std::numeric_limits<Int>::is_signed) {
            if (n < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
                return std::unexpected(invalid_value(value, name));
            }
        } else if (n < 0) {
            return std::unexpected(invalid_value(value, name));
        }
        return static_cast<Int>(n);
    }
    return std::unexpected(invalid_type(value, name));
}

}  // namespace

std::expected<std::string, std::string> read_string(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::int64_t, std::string> read_i64(const Json& value) { return read_integer<std::int64_t>(value, "i64"); }
std::expected<std::uint64_t, std::string> read_u64(const Json& value) { return read_integer<std::uint64_t>(value, "u64"); }
std::expected<std::int32_t, std::string> read_i32(const Json& value) { return read_integer<std::int32_t>(value, "i32"); }

// The first element that is not a string ends the reading, and its message carries no position. An
// empty array gives an empty list.
std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto text = read_string(element);
        if (!text) return std::unexpected(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

namespace {

std::string expected_record(std::string_view record_name) { return fill("struct {}", {record_name}); }

// The list of names depends on the count: one field gives "expected `a`", two give "expected one
// of `a` or `b`", three give "expected one of `a`, `b`, `c`".
std::string unknown_field(std::string_view key, std::span<const FieldSpec> fields) {
    if (fields.empty()) return fill("unknown field `{}`, there are no fields", {key});
    std::string names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) names += i + 1 == fields.size() && fields.size() == 2 ? " or " : ", ";
        names += fill("`{}`", {fields[i].name});
    }
    return fill(fields.size() == 1 ? "unknown field `{}`, expected {}" : "unknown field `{}`, expected one of {}",
                {key, names});
}

// A null for an optional field leaves the target as it was. For the other presences null goes to
// the reader, and the typed readers above answer it with a type error.
[[nodiscard]] std::expected<void, std::string> read_present(const FieldSpec& spec, const Json& value) {
    const bool may_be_null = spec.presence == Presence::optional || spec.presence == Presence::optional_defaulted;
    if (value.is_null() && may_be_null) return {};
    return spec.read(value);
}

[[nodiscard]] std::expected<void, std::string> read_from_object(const Json& object, std::span<const FieldSpec> fields,
                                                                UnknownKeys unknown) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : object.items()) {
        // An index equal to fields.size() after the search means that no spec has this key. If two
        // specs shared a name, the first would take the value and the second would count as
        // missing.
        std::size_t index = 0;
        while (index < fields.size() && fields[index].name != key) ++index;
        if (index == fields.size()) {
            if (unknown == UnknownKeys::refuse) return std::unexpected(unknown_field(key, fields));
            continue;
        }
        seen[index] = true;
        if (auto read = read_present(fields[index], member); !read) return read;
    }
    // Reached only when each present member was accepted. Absent fields that are not required pass
    // silently, and their readers are not called.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && fields[i].presence == Presence::required) {
            return std::unexpected(fill("missing field `{}`", {fields[i].name}));
        }
    }
    return {};
}

// Values are matched to fields by position alone. A plain optional field must be present here, if
// only as null; just the two defaulted kinds may be left off.
[[nodiscard]] std::expected<void, std::string> read_from_array(const Json& array, std::string_view record_name,
                                                               std::span<const FieldSpec> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i >= array.size()) {
            const Presence presence = fields[i].presence;
            if (presence == Presence::defaulted || presence == Presence::optional_defaulted) continue;
            // The length reported is the index of the first field that had to be there. One value
            // for a required, an optional and an optional_defaulted field gives "invalid length 1,
            // expected struct ... with 3 elements".
            return std::unexpected(fill(fields.size() == 1 ? "invalid length {}, expected {} with {} element"
                                                           : "invalid length {}, expected {} with {} elements",
                                        {std::to_string(i), expected_record(record_name), std::to_string(fields.size())}));
        }
        if (auto read = read_present(fields[i], array[i]); !read) return read;
    }
    // Surplus values are looked at last, so a wrong value in a declared position is reported
    // before them. Here the whole array size is given: four values for three fields say "invalid
    // length 4".
    if (array.size() > fields.size()) {
        return std::unexpected(
            fill("invalid length {}, expected fewer elements in array", {std::to_string(array.size())}));
    }
    return {};
}

}  // namespace

// The unknown-key setting reaches only the object form; surplus array values are refused even
// under `ignore`.
std::expected<void, std::string> read_record(const Json& value, std::string_view record_name,
                                             std::span<const FieldSpec> fields, UnknownKeys unknown) {
    if (value.is_object()) return read_from_object(value, fields, unknown);
    if (value.is_array()) return read_from_array(value, record_name, fields);
    return std::unexpected(invalid_type(value, expected_record(record_name)));
}

}  // namespace veltrane::core
