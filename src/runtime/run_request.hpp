// The records of a run request: what `start_run` receives, the runtime
// descriptor the page keeps in its settings, and its permission profiles.
//
// The reader checks only the JSON shape and keeps every text as received;
// identifiers, paths, sizes and values are judged later by admission, the
// launch and the launch arguments. Undeclared keys are ignored in
// StartRequest and RuntimeConfig and refused in the permission records.
#pragma once

#include <any>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"

namespace veltrane::runtime {

// How one adapter's record reads its permission profile: the profile's
// name in the permissions record (the adapter's name), its reader, and the
// profile as it stands in a connection fingerprint. The profile's type is
// the record's own (runtime/<agent>/<agent>_permission_profile.hpp).
struct PermissionProfileReader {
    std::string_view name;
    std::expected<std::any, std::string> (*read)(const core::Json& value);
    core::Json (*fingerprint)(const std::any& profile);
};

// A profile reader's part: `record` read from `value` through `fields`
// (which write into it), undeclared keys refused, kept as the profile.
template <class Profile>
[[nodiscard]] std::expected<std::any, std::string> read_profile_record(const core::Json& value, std::string_view name,
                                                                       std::span<const core::FieldSpec> fields,
                                                                       Profile& record) {
    if (auto read = core::read_record(value, name, fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return std::any(std::move(record));
}

// Every adapter record's profile reader, in the adapters' order, which is
// also the order of the permissions record's array form
// (runtime/agent_adapters.cpp).
std::span<const PermissionProfileReader> permission_profile_readers();

// A runtime's permission profiles, each under its adapter's name.
struct RuntimePermissions {
    std::map<std::string, std::any, std::less<>> profiles;

    // The profile of that type (kept under `Profile::kName`), or none.
    template <class Profile>
    [[nodiscard]] const Profile* find() const {
        const auto found = profiles.find(Profile::kName);
        return found == profiles.end() ? nullptr : std::any_cast<Profile>(&found->second);
    }
    // Puts a profile in its place, for a runtime made in code.
    template <class Profile>
    Profile& set(Profile profile) {
        const auto place = profiles.insert_or_assign(std::string(Profile::kName), std::move(profile)).first;
        return std::any_cast<Profile&>(place->second);
    }
};

struct RuntimeConfig {
    std::string id;
    std::string name;
    std::string executable;
    std::string adapter;
    bool enabled = false;
    std::vector<std::string> args;
    std::string default_model;
    std::optional<RuntimePermissions> permissions;
};

// The runtime's profile of that type, or none.
template <class Profile>
[[nodiscard]] const Profile* permission_profile(const RuntimeConfig& runtime) {
    return runtime.permissions ? runtime.permissions->find<Profile>() : nullptr;
}

struct StartRequest {
    std::string task_id;
    std::string run_id;
    std::string member_id;
    RuntimeConfig runtime;
    std::string model;
    std::optional<std::string> reasoning_effort;
    std::optional<std::string> session_id;
    bool codex_streaming = false;  // a restricted goal-assistant run
    std::string directory;
    std::vector<std::string> additional_directories;
    std::string prompt;
};

// Each reads an object, or an array of the values in declared order, with
// the record reader's messages (no path: a nested failure reads the same).
[[nodiscard]] std::expected<StartRequest, std::string> read_start_request(const core::Json& value);
[[nodiscard]] std::expected<RuntimeConfig, std::string> read_runtime_config(const core::Json& value);
[[nodiscard]] std::expected<RuntimePermissions, std::string> read_runtime_permissions(const core::Json& value);

}  // namespace veltrane::runtime
