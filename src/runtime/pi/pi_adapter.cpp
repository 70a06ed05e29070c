#include "runtime/pi/pi_adapter.hpp"

#include "runtime/claude/claude_adapter.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/pi/pi_launch_arguments.hpp"
#include "runtime/pi/pi_rpc_connection.hpp"

namespace veltrane::runtime::pi {
namespace {

// Pi has no permission profile of its own.
[[nodiscard]] ArgumentsOrRefusal pi_permission_args(const RuntimeConfig&, const ArgumentList&) { return ArgumentList{}; }

[[nodiscard]] ArgumentsOrRefusal pi_effort_args(std::string_view, const ArgumentList&) {
    return std::unexpected(
        "Pi reasoning effort currently inherits runtime settings. Supported model levels have not been verified, "
        "so explicit overrides are unavailable.");
}

// Pi's reader opens the conversation: it asks for the session state first.
std::shared_ptr<AgentConnection> make_connection(NativeAdapterStart& start) {
    return PiRpcConnection::create(std::move(start.stdin_pipe), std::move(start.first_turn));
}

}  // namespace

const AgentAdapter& adapter() {
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = pi_launch_arguments,
        .permission_args = pi_permission_args,
        .permission_conflicts = claude::permission_flag_conflicts,
        .effort_args = pi_effort_args,
        .effort_conflicts = no_conflicts,
        // Pi has no flag for additional directories: they travel in the prompt.
        .native = NativeAdapter{runtime::launch_arguments, make_connection, kReaderRules, /*roots_in_prompt=*/true},
    };
    return kRecord;
}

}  // namespace veltrane::runtime::pi
