/*
 * Builds the command line and environment for runtimes that run one process per turn from
 * arguments the user configured. Without a generic permission profile, unprofiled_access supplies
 * what a known tool needs for full access, and both the launch arguments and the environment draw
 * on it. A profile switches off both additions and supplies its own permission arguments instead.
 * The adapter record at the end ties these functions together.
 */
#include "runtime/generic/generic_adapter.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/text.hpp"
#include "discovery/known_runtimes.hpp"
#include "runtime/claude/claude_adapter.hpp"
#include "runtime/generic/generic_permission_profile.hpp"
#include "runtime/permission_args.hpp"

namespace veltrane::runtime::generic {
namespace {

// What the tool needs for full access when the runtime has no generic
// permission profile; nothing for a tool without such needs, or with a profile.
const discovery::UnprofiledAccess* unprofiled_access(const RuntimeConfig& runtime) {
    if (permission_profile<GenericPermissions>(runtime) != nullptr) return nullptr;
    const discovery::KnownRuntime* tool = discovery::find_known_runtime(runtime.id);
    return tool != nullptr ? &tool->unprofiled_access : nullptr;
}

bool sets_own_permissions(const discovery::UnprofiledAccess& access, std::string_view argument) {
    return std::ranges::find(access.permission_flags, flag_name(argument)) != access.permission_flags.end();
}

[[nodiscard]] ArgumentsOrRefusal generic_launch_arguments(const StartRequest& request) {
    auto configured = configured_arguments(request);
    if (!configured) return std::unexpected(configured.error());
    const RuntimeConfig& runtime = request.runtime;
    // Looks at the arguments as configured, not at the expanded ones, and accepts the placeholder
    // anywhere inside an argument, so "--message={prompt}" passes.
    const bool has_prompt = std::ranges::any_of(
        runtime.args, [](const std::string& argument) { return argument.find("{prompt}") != std::string::npos; });
    if (!has_prompt) {
        return std::unexpected(
            "Generic runtime arguments must contain {prompt}; configure the runtime's non-interactive command first");
    }
    ArgumentList list;
    const discovery::UnprofiledAccess* access = unprofiled_access(runtime);
    // A single configured argument that names one of the tool's permission flags keeps out all the
    // leading arguments, so the user's choice is not mixed with the full-access defaults.
    if (access != nullptr && std::ranges::none_of(configured->expanded, [&](const std::string& argument) {
            return sets_own_permissions(*access, argument);
        })) {
        list.assign(access->leading_arguments.begin(), access->leading_arguments.end());
    }
    // The test above reads configured->expanded, so it has to run before this move. The final
    // order is leading, configured, then permission arguments.
    append_arguments(list, std::move(configured->expanded));
    append_arguments(list, std::move(configured->permission));
    return list;
}

[[nodiscard]] ArgumentsOrRefusal generic_permission_args(const RuntimeConfig& runtime, const ArgumentList&) {
    const GenericPermissions* profile = permission_profile<GenericPermissions>(runtime);
    if (!profile) return ArgumentList{};
    // Only the outcome of the check matters here; the value it returns on success is not used.
    if (auto list = check_permission_list(profile->args); !list) return std::unexpected(list.error());
    return profile->args;  // as stored: no placeholder expansion, no conflict test
}

[[nodiscard]] ArgumentsOrRefusal generic_effort_args(std::string_view, const ArgumentList&) {
    return std::unexpected(
        "Generic runtimes do not provide a unified reasoning effort parameter yet. Inherit runtime settings and "
        "configure launch arguments using the runtime documentation.");
}

void generic_environment(const RuntimeConfig& runtime, core::SpawnOptions& command) {
    const discovery::UnprofiledAccess* access = unprofiled_access(runtime);
    // Leaves the environment untouched for a runtime with a profile, an unknown tool, or a tool
    // that names no variable.
    if (access == nullptr || access->environment_variable.empty()) return;
    const std::string name(access->environment_variable);
    const char* own = std::getenv(name.c_str());
    // The user's own value wins unless utf8_lossy would change it, in which case the default is
    // used, as it is for an unset variable. A variable that is set but empty counts as usable and
    // is passed on empty.
    const bool usable = own != nullptr && core::utf8_lossy(own) == own;
    command.set_env(name, usable ? std::string(own) : std::string(access->environment_default));
}

}  // namespace

const AgentAdapter& adapter() {
    // Built once, on the first call, with initialisation that C++ makes thread-safe; the record
    // lasts until the program ends, so callers may keep the reference.
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = generic_launch_arguments,
        .permission_args = generic_permission_args,
        .permission_conflicts = claude::permission_flag_conflicts,
        .effort_args = generic_effort_args,
        .effort_conflicts = no_conflicts,
        .environment = generic_environment,
        .continues_sessions = false,
        .native = {},  // one process per turn: no connection
        .permission_profile = &kPermissionProfile,
    };
    return kRecord;
}

}  // namespace veltrane::runtime::generic
