/*
 * Builds the one record through which the rest of the program launches Kimi. Three checks turn a
 * start request into arguments or a refusal. The command line is the fixed word "acp", while
 * permission mode and effort are only checked for form here. Model, effort and prompt go out later
 * as protocol messages over the connection that make_connection creates from the started process's
 * pipe.
 */
#include "runtime/kimi/kimi_adapter.hpp"

#include <algorithm>

#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/kimi/kimi_permission_profile.hpp"
#include "runtime/claude/claude_adapter.hpp"
#include "runtime/permission_args.hpp"

namespace veltrane::runtime::kimi {
namespace {

// The permission mode and the effort reach Kimi through its protocol, so
// neither becomes an argument.
[[nodiscard]] ArgumentsOrRefusal kimi_launch_arguments(const StartRequest& request) {
    if (auto configured = configured_arguments(request); !configured) return std::unexpected(configured.error());
    // The user's own arguments are refused with a message and not dropped silently, since the list
    // returned below has no place for them.
    if (!request.runtime.args.empty()) {
        return std::unexpected(
            "Kimi ACP manages its own protocol arguments; clear additional CLI arguments and select the model in "
            "the app");
    }
    return ArgumentList{"acp"};
}

[[nodiscard]] ArgumentsOrRefusal kimi_permission_args(const RuntimeConfig& runtime, const ArgumentList&) {
    // A runtime without a Kimi profile passes; a profile whose mode is anything but "auto" or
    // "manual", the empty text included, refuses the launch.
    const KimiPermissions* profile = permission_profile<KimiPermissions>(runtime);
    if (profile && profile->mode != "auto" && profile->mode != "manual") {
        return std::unexpected("Unknown Kimi permission mode.");
    }
    return ArgumentList{};
}

// One to 64 bytes of ASCII letters, digits, "-" and "_": "high" passes, "very high" fails on its
// space.
bool is_kimi_effort(std::string_view effort) {
    return !effort.empty() && effort.size() <= 64 && std::ranges::all_of(effort, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Checks the form only. Whether the model offers this effort is known once the agent reports its
// options, in set_reasoning_effort.
[[nodiscard]] ArgumentsOrRefusal kimi_effort_args(std::string_view effort, const ArgumentList&) {
    if (!is_kimi_effort(effort)) return std::unexpected("Kimi does not support this reasoning effort setting.");
    return ArgumentList{};
}

// The data directory holds Kimi's record of sessions approved as a whole.
std::shared_ptr<AgentConnection> make_connection(NativeAdapterStart& start) {
    // The pipe, first turn and data directory are moved out, so `start` must not be read for them
    // afterwards.
    return std::make_shared<KimiAcpConnection>(std::move(start.stdin_pipe), std::move(start.first_turn),
                                               std::move(start.data_dir));
}

}  // namespace

const AgentAdapter& adapter() {
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = kimi_launch_arguments,
        .permission_args = kimi_permission_args,
        .permission_conflicts = claude::permission_flag_conflicts,
        .effort_args = kimi_effort_args,
        .effort_conflicts = no_conflicts,
        // Kimi has no flag for additional directories: they travel in the prompt.
        .native = NativeAdapter{runtime::launch_arguments, make_connection, kReaderRules, /*roots_in_prompt=*/true},
        .permission_profile = &kPermissionProfile,
    };
    return kRecord;
}

}  // namespace veltrane::runtime::kimi
