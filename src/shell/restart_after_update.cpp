#include "shell/restart_after_update.hpp"

#include "core/text.hpp"
#include "platform/launch_command.hpp"
#include "runtime/lifecycle_change.hpp"

namespace veltrane::shell {

std::string restart_recorded_executable() { return platform::replace_process(platform::recorded_launch_command()); }

std::string restart_after_update(updates::AppUpdates& updates, runtime::RuntimeManager& runtime,
                                 const RestartProcess& restart) {
    auto operation = updates::begin_update_operation(updates);
    if (!operation) return operation.error();
    bool installed = false;
    {
        auto state = updates::lock_app_updates(updates);
        if (!state) return state.error();
        installed = (*state)->installed;
    }
    if (!installed) return "No update is installed. The app was not restarted.";
    auto gate = runtime::prepare_lifecycle_change(runtime, runtime::LifecycleGate::Holder::restart);
    if (!gate) return gate.error();
    // A restart that fails leaves the application running: the gate and the
    // busy flag are released with the answer, so turns and updates go on.
    return core::fill("The app could not be restarted: {}", {restart()});
}

}  // namespace veltrane::shell
