/*
 * Supplies the hooks that turn a runtime's configuration into the command line of a
 * one-process-per-turn agent, gathered in one static record. The launch hook checks for a prompt
 * placeholder and joins the argument lists; the permission hook hands over the profile's list, and
 * the effort hook refuses.
 */
#include "runtime/generic_adapter.hpp"

#include <algorithm>

#include "runtime/permission_args.hpp"

namespace veltrane::runtime::generic {
namespace {

// Flags through which TraeX would receive permissions of its own.
bool names_traex_permission_flag(std::string_view argument) {
    static constexpr std::string_view kFlags[] = {
        "-s", "-a", "-y", "-c", "-p", "--sandbox", "--profile", "--config", "--ask-for-approval", "--permission-mode",
        "--dangerously-bypass-approvals-and-sandbox"};
    return is_one_of(flag_name(argument), kFlags);
}

[[nodiscard]] ArgumentsOrRefusal generic_launch_arguments(const StartRequest& request) {
    auto configured = configured_arguments(request);
    if (!configured) return std::unexpected(configured.error());
    const RuntimeConfig& runtime = request.runtime;
    // The raw arguments are searched, not the expanded ones, where the placeholder may already be
    // replaced. It may sit inside a longer argument: "--message={prompt}" counts.
    const bool has_prompt = std::ranges::any_of(
        runtime.args, [](const std::string& argument) { return argument.find("{prompt}") != std::string::npos; });
    if (!has_prompt) {
        return std::unexpected(
            "Generic runtime arguments must contain {prompt}; configure the runtime's non-interactive command first");
    }
    ArgumentList list;
    const bool has_generic_profile = runtime.permissions && runtime.permissions->generic;
    // The default applies only when neither a profile nor a configured flag sets permissions.
    // Arguments "run {prompt}" gain the two leading words, while a list that already has "-s" is
    // left as it is.
    if (runtime.id == "traex" && !has_generic_profile &&
        std::ranges::none_of(configured->expanded, names_traex_permission_flag)) {
        list = {"--permission-mode", "bypass_permissions"};
    }
    // Moving the expanded list has to come after the flag test above, which still reads it. The
    // permission arguments go last.
    append_arguments(list, std::move(configured->expanded));
    append_arguments(list, std::move(configured->permission));
    return list;
}

[[nodiscard]] ArgumentsOrRefusal generic_permission_args(const RuntimeConfig& runtime, const ArgumentList&) {
    // The conditional yields a temporary, which the const reference keeps alive until the function
    // returns.
    const auto& profile = runtime.permissions ? runtime.permissions->generic : std::nullopt;
    // A missing profile is no error: it adds no arguments.
    if (!profile) return ArgumentList{};
    if (auto list = check_permission_list(profile->args); !list) return std::unexpected(list.error());
    return profile->args;  // as stored: no placeholder expansion, no conflict test
}

[[nodiscard]] ArgumentsOrRefusal generic_effort_args(std::string_view, const ArgumentList&) {
    return std::unexpected(
        "Generic runtimes do not provide a unified reasoning effort parameter yet. Inherit runtime settings and "
        "configure launch arguments using the runtime documentation.");
}

}  // namespace

const AgentAdapter& adapter() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = generic_launch_arguments,
        .permission_args = generic_permission_args,
        .permission_conflicts = permission_flag_conflicts,
        .effort_args = generic_effort_args,
        .effort_conflicts = no_conflicts,
        .continues_sessions = false,
        .native = {},  // one process per turn: no connection
    };
    return kRecord;
}

// Permissions that carry only another adapter's profile still count as having none here.
bool is_generic_without_profile(const RuntimeConfig& runtime) {
    return runtime.adapter == kAdapterName && !(runtime.permissions && runtime.permissions->generic);
}

}  // namespace veltrane::runtime::generic
