// Strict reading of an agent tool's JSON file: the project's reader rules
// (one value, depth limit, finite numbers), then typed access to the keys a
// record declares. Keys it does not declare are ignored whatever they hold;
// a declared key that is repeated, null where null is not allowed, or of the
// wrong type makes the whole file unusable.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace veltrane::discovery {

// The file's value, or nothing when it is no single valid JSON value (a
// leading byte order mark included). `map_path` leads to an object whose
// member names are data (providers by name): there a repeated name keeps
// its later entry instead of marking the key as repeated.
std::optional<core::Json> parse_config_json(std::string_view text, std::span<const std::string_view> map_path = {});

enum class NullIs { absent, wrong_type };

// The declared keys of one JSON object. Every read that finds a value of the
// wrong type (or a repeated key) marks the whole record failed; callers read
// all declared keys, then ask ok().
class StrictObject {
public:
    // A value that is not an object fails at once.
    explicit StrictObject(const core::Json& value);

    std::optional<std::string> optional_string(std::string_view key, NullIs null = NullIs::wrong_type);
    std::optional<std::string> required_string(std::string_view key);
    std::optional<bool> optional_boolean(std::string_view key, NullIs null = NullIs::wrong_type);
    // The array or object, or nullptr when absent (or null and allowed).
    const core::Json* optional_array(std::string_view key);
    const core::Json* required_array(std::string_view key);
    const core::Json* optional_object(std::string_view key);

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    const core::Json* member(std::string_view key);
    const core::Json* member_of_type(std::string_view key, bool (core::Json::*is_type)() const noexcept);

    const core::Json* object_;
    bool ok_;
};

}  // namespace veltrane::discovery
