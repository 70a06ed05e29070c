/*
 * Connects Claude's permission profile to the generic profile code: one function reads JSON into a
 * ClaudePermissions record, the other turns a stored record back into JSON as a fingerprint. Both
 * are reached through the reader object at the end.
 */
#include "runtime/claude/claude_permission_profile.hpp"

namespace veltrane::runtime::claude {
namespace {

[[nodiscard]] std::expected<std::any, std::string> read_claude_profile(const core::Json& value) {
    ClaudePermissions record;
    // Each spec ties a JSON key to a member of the record above. Fields are marked as defaulted,
    // so leaving out "mode" keeps "inherit" and leaving out a list keeps it empty.
    const core::FieldSpec fields[] = {
        core::field("mode", core::Presence::defaulted, record.mode, core::read_string),
        core::field("additionalDirectories", core::Presence::defaulted, record.additional_directories,
                    core::read_string_list),
        core::field("allowedTools", core::Presence::defaulted, record.allowed_tools, core::read_string_list),
        core::field("disallowedTools", core::Presence::defaulted, record.disallowed_tools, core::read_string_list),
    };
    return read_profile_record(value, "ClaudePermissions", fields, record);
}

// Every value as received.
core::Json claude_profile_fingerprint(const std::any& stored) {
    // The reference form of any_cast throws std::bad_any_cast when the stored value has another
    // type, so this must only be given profiles of this adapter.
    const auto& profile = std::any_cast<const ClaudePermissions&>(stored);
    // Lists keep their order, so allowed tools ["Read","Grep"] and ["Grep","Read"] give different
    // fingerprints.
    return core::Json{{"additionalDirectories", profile.additional_directories},
                      {"allowedTools", profile.allowed_tools},
                      {"disallowedTools", profile.disallowed_tools},
                      {"mode", profile.mode}};
}

}  // namespace

// A const at namespace scope would be local to this source; the extern declaration in the header
// gives it external linkage.
const PermissionProfileReader kPermissionProfile{ClaudePermissions::kName, read_claude_profile,
                                                 claude_profile_fingerprint};

}  // namespace veltrane::runtime::claude
