/*
 * Turns the JSON of one permission profile into a CodexPermissions held in a std::any, and turns
 * the stored value back into JSON as its fingerprint. Both functions are reached through the
 * kPermissionProfile record, so the type stored by the one and the type cast to by the other must
 * stay the same.
 */
#include "runtime/codex/codex_permission_profile.hpp"

namespace veltrane::runtime::codex {
namespace {

[[nodiscard]] std::expected<std::any, std::string> read_codex_profile(const core::Json& value) {
    CodexPermissions record;
    const core::FieldSpec fields[] = {
        core::field("sandbox", core::Presence::defaulted, record.sandbox, core::read_string),
        core::field("network", core::Presence::defaulted, record.network, core::read_string),
        core::field("additionalDirectories", core::Presence::defaulted, record.additional_directories,
                    core::read_string_list),
    };
    return read_profile_record(value, "CodexPermissions", fields, record);
}

// Every value as received.
core::Json codex_profile_fingerprint(const std::any& stored) {
    // Casting to a reference avoids a copy; std::any_cast throws std::bad_any_cast when `stored`
    // holds another type.
    const auto& profile = std::any_cast<const CodexPermissions&>(stored);
    return core::Json{{"additionalDirectories", profile.additional_directories},
                      {"network", profile.network},
                      {"sandbox", profile.sandbox}};
}

}  // namespace

const PermissionProfileReader kPermissionProfile{CodexPermissions::kName, read_codex_profile,
                                                 codex_profile_fingerprint};

}  // namespace veltrane::runtime::codex
