/*
 * Reads the Kimi profile from JSON into a KimiPermissions and turns it back into JSON for its
 * fingerprint. The mode's text is not judged here; kimi_permission_args refuses unknown ones at
 * launch.
 */
#include "runtime/kimi/kimi_permission_profile.hpp"

namespace veltrane::runtime::kimi {
namespace {

[[nodiscard]] std::expected<std::any, std::string> read_kimi_profile(const core::Json& value) {
    KimiPermissions record;
    const core::FieldSpec fields[] = {
        core::field("mode", core::Presence::required, record.mode, core::read_string),
    };
    return read_profile_record(value, "KimiPermissions", fields, record);
}

// Every value as received.
core::Json kimi_profile_fingerprint(const std::any& stored) {
    // Throws std::bad_any_cast unless `stored` holds exactly a KimiPermissions.
    const auto& profile = std::any_cast<const KimiPermissions&>(stored);
    return core::Json{{"mode", profile.mode}};
}

}  // namespace

const PermissionProfileReader kPermissionProfile{KimiPermissions::kName, read_kimi_profile, kimi_profile_fingerprint};

}  // namespace veltrane::runtime::kimi
