/*
 * Converts a generic permission profile between its JSON form and a GenericPermissions record held
 * in a std::any; the reader record at the end publishes both directions.
 */
#include "runtime/generic/generic_permission_profile.hpp"

namespace veltrane::runtime::generic {
namespace {

[[nodiscard]] std::expected<std::any, std::string> read_generic_profile(const core::Json& value) {
    GenericPermissions record;
    const core::FieldSpec fields[] = {
        core::field("args", core::Presence::defaulted, record.args, core::read_string_list),
    };
    return read_profile_record(value, "GenericPermissions", fields, record);
}

// Every value as received.
core::Json generic_profile_fingerprint(const std::any& stored) {
    // The std::any must hold exactly a GenericPermissions: casting to a reference throws
    // std::bad_any_cast for another type.
    const auto& profile = std::any_cast<const GenericPermissions&>(stored);
    return core::Json{{"args", profile.args}};
}

}  // namespace

const PermissionProfileReader kPermissionProfile{GenericPermissions::kName, read_generic_profile,
                                                 generic_profile_fingerprint};

}  // namespace veltrane::runtime::generic
