/*
 * Parses JSON text and reads typed members from one object at a time. StrictObject keeps a failure
 * flag that only ever goes from good to failed: after the first fault its reads return nothing, so
 * an empty result may mean absent or failed, and callers have to ask ok() to tell. The getters
 * share member() for the lookup and add their own type check.
 */
#include "discovery/config_json.hpp"

#include "core/json_repeated_keys.hpp"

namespace veltrane::discovery {

std::optional<core::Json> parse_config_json(std::string_view text, std::span<const std::string_view> map_path) {
    // The JSON library skips a leading byte order mark; JSON itself allows none.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    auto value = core::parse_json_marking_repeats(text, map_path);
    if (!value) return std::nullopt;  // the parser's message quotes the file: never shown
    return std::move(*value);
}

// The value is not copied: it has to outlive this object and the array and object pointers read
// from it.
StrictObject::StrictObject(const core::Json& value) : object_(&value), ok_(value.is_object()) {}

const core::Json* StrictObject::member(std::string_view key) {
    if (!ok_) return nullptr;
    const auto found = object_->find(key);
    return found == object_->end() ? nullptr : &*found;
}

std::optional<std::string> StrictObject::optional_string(std::string_view key, NullIs null) {
    const core::Json* value = member(key);
    // A null that is not allowed falls through to the type check and fails there.
    if (value == nullptr || (value->is_null() && null == NullIs::absent)) return std::nullopt;
    if (!value->is_string()) {
        fail();  // a repeated key reads as a marker, which is no string either
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::string> StrictObject::required_string(std::string_view key) {
    // Only absence is tested here; a null present under the key is failed by the read below.
    if (ok_ && object_->find(key) == object_->end()) fail();
    return optional_string(key);
}

std::optional<bool> StrictObject::optional_boolean(std::string_view key, NullIs null) {
    const core::Json* value = member(key);
    if (value == nullptr || (value->is_null() && null == NullIs::absent)) return std::nullopt;
    if (!value->is_boolean()) {
        fail();
        return std::nullopt;
    }
    return value->get<bool>();
}

const core::Json* StrictObject::optional_array(std::string_view key) { return member_of_type(key, &core::Json::is_array); }

const core::Json* StrictObject::required_array(std::string_view key) {
    if (ok_ && object_->find(key) == object_->end()) fail();
    return optional_array(key);
}

const core::Json* StrictObject::optional_object(std::string_view key) {
    return member_of_type(key, &core::Json::is_object);
}

// A JSON null is neither array nor object, so it fails the record.
const core::Json* StrictObject::member_of_type(std::string_view key, bool (core::Json::*is_type)() const noexcept) {
    const core::Json* value = member(key);
    if (value != nullptr && !(value->*is_type)()) {
        fail();
        return nullptr;
    }
    return value;
}

}  // namespace veltrane::discovery
