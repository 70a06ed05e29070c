/*
 * Looks up members of JSON values whose shape is unknown: find_member does the lookup, and the
 * other member functions narrow its answer by type or supply a default. Returned pointers lead
 * into the caller's value and must not outlive it.
 */
#include "core/json_members.hpp"

namespace veltrane::core {

const std::string* as_text(const Json& value) {
    return value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
}

const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& member_or_null(const Json& object, std::string_view key) {
    // Static, so the reference returned for an absent member stays valid after the call.
    static const Json null_value;
    const Json* member = find_member(object, key);
    return member != nullptr ? *member : null_value;
}

const std::string* text_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    return member != nullptr ? as_text(*member) : nullptr;
}

std::string text_member_or_empty(const Json& object, std::string_view key) {
    const std::string* text = text_member(object, key);
    return text != nullptr ? *text : std::string();
}

bool text_member_is(const Json& object, std::string_view key, std::string_view expected) {
    const std::string* text = text_member(object, key);
    // An absent member differs from an empty one: expecting "" matches only text that is present.
    return text != nullptr && *text == expected;
}

bool member_is_true(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    // The type is tested first because get<bool> throws on other types; 1 and "true" give false.
    return member != nullptr && member->is_boolean() && member->get<bool>();
}

}  // namespace veltrane::core
