/*
 * Clears the way for an install or restart: the gate is taken before the table is read, so no
 * launch can enter between the two, and a refusal frees it through the guard's destructor.
 */
#include "runtime/lifecycle_change.hpp"

#include "runtime/native/stop_all.hpp"

namespace veltrane::runtime {

std::expected<LifecycleGate::Guard, std::string> prepare_lifecycle_change(RuntimeManager& manager,
                                                                          LifecycleGate::Holder holder) {
    auto gate = manager.lifecycle->try_enter(holder);
    if (!gate) return std::unexpected(std::string(kLifecycleGateTaken));
    {
        auto table = manager.live_turns->lock();
        if (!table) return std::unexpected(std::string(kRuntimeStateUnconfirmed));
        if (!(*table)->empty()) return std::unexpected(std::string(kTurnsStillLive));
    }
    // The table lock ended with the block above, so slow closing does not hold it.
    stop_all_native_connections(*manager.native_connections);
    return std::move(*gate);
}

}  // namespace veltrane::runtime
