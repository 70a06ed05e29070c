// One record per agent adapter: everything the run manager needs to know of
// one kind of agent tool. Each record lives in its agent's folder
// (runtime/codex, runtime/claude, runtime/kimi, runtime/pi) or, for the
// one-process-per-turn runtimes, in runtime/generic; generic code only looks
// a record up by the runtime's `adapter` name and never compares adapter
// names itself. What differs per tool by its runtime id lives in the tool's
// discovery row (discovery/known_runtimes.hpp), which a record looks up.
#pragma once

#include <span>
#include <string_view>

#include "core/process/child_process.hpp"
#include "runtime/launch_arguments.hpp"
#include "runtime/native/native_adapters.hpp"

namespace veltrane::runtime {

struct AgentAdapter {
    std::string_view name;  // the runtime configuration's `adapter`

    // The tool's argument list (without the executable) for a turn. The
    // session identifier and the argument limits are checked by the caller.
    ArgumentsOrRefusal (*launch_arguments)(const StartRequest& request);

    // The runtime's permission profile for this adapter as the tool's
    // arguments, after refusing user arguments that set permissions
    // themselves; nothing when the adapter takes its permissions otherwise.
    ArgumentsOrRefusal (*permission_args)(const RuntimeConfig& runtime, const ArgumentList& user_arguments);

    // The first user argument that would set permissions, sandbox,
    // directories or tool rules.
    CheckResult (*permission_conflicts)(const ArgumentList& user_arguments);

    // A selected reasoning effort (never "inherit") as the tool's arguments,
    // after refusing user arguments that set the model or the effort.
    ArgumentsOrRefusal (*effort_args)(std::string_view effort, const ArgumentList& user_arguments);

    // The first user argument that sets the model, a profile or the effort.
    CheckResult (*effort_conflicts)(const ArgumentList& user_arguments);

    // Sets what the turn's process needs in its environment beyond the
    // agent environment every tool gets; none when it needs nothing more.
    void (*environment)(const RuntimeConfig& runtime, core::SpawnOptions& command) = nullptr;

    // Whether a turn may continue an earlier session by its identifier.
    bool continues_sessions = true;

    // Set for the adapters whose turns run on a long-lived agent connection.
    NativeAdapter native;

    // How the runtime's permission profile for this adapter is read; none
    // for an adapter without one.
    const PermissionProfileReader* permission_profile = nullptr;
};

// The record of that adapter name, or nothing for an unknown adapter.
const AgentAdapter* find_agent_adapter(std::string_view name);

// Every record, in a fixed order.
std::span<const AgentAdapter* const> agent_adapters();

// A check that finds nothing to refuse, for adapters without conflicting flags.
[[nodiscard]] CheckResult no_conflicts(const ArgumentList& user_arguments);

}  // namespace veltrane::runtime
