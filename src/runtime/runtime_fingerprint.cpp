/*
 * Builds the JSON form by which runtime descriptors are compared. The permissions part walks the
 * adapters' readers, not the stored profiles, so each adapter gets a member and a profile stored
 * under any other name does not show.
 */
#include "runtime/runtime_fingerprint.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;

// Every profile name, each null when the runtime has none.
Json permissions_fingerprint(const RuntimePermissions& permissions) {
    Json parts = Json::object();
    for (const PermissionProfileReader& reader : permission_profile_readers()) {
        const auto found = permissions.profiles.find(reader.name);
        parts[std::string(reader.name)] =
            found == permissions.profiles.end() ? Json(nullptr) : reader.fingerprint(found->second);
    }
    return parts;
}

}  // namespace

// Missing permissions become null, while permissions without a profile become an object of nulls,
// so the two compare as different.
Json runtime_config_fingerprint(const RuntimeConfig& runtime) {
    return Json{
        {"adapter", runtime.adapter},
        {"args", runtime.args},
        {"defaultModel", runtime.default_model},
        {"enabled", runtime.enabled},
        {"executable", runtime.executable},
        {"id", runtime.id},
        {"name", runtime.name},
        {"permissions", runtime.permissions ? permissions_fingerprint(*runtime.permissions) : Json(nullptr)},
    };
}

}  // namespace veltrane::runtime
