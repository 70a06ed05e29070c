/*
 * Takes shared handles to the live turns under the table lock and does the slow work after
 * releasing it. Setting the flag and copying the table in one locked scope means no turn can enter
 * the table between the two steps.
 */
#include "runtime/exit_turns.hpp"

#include <signal.h>

#include <vector>

#include "runtime/native/stop_all.hpp"

namespace veltrane::runtime {

void stop_turns_for_exit(RuntimeManager& manager, std::chrono::milliseconds wait_per_turn) {
    std::vector<std::shared_ptr<LiveTurn>> turns;
    {
        auto table = manager.live_turns->lock();
        manager.shutting_down->store(true);
        if (table) {
            for (const auto& [key, turn] : **table) {
                turn->stopping.store(true);
                turns.push_back(turn);
            }
        }
    }
    stop_all_native_connections(*manager.native_connections);
    for (const auto& turn : turns) {
        bool on_connection = false;
        {
            auto slot = turn->connection.lock();
            // Such a turn gets no signal but is still waited for below.
            if (!slot) continue;
            on_connection = **slot != nullptr;
        }
        // A pending turn has no group yet; its launch cancels itself.
        if (!on_connection) signal_turn_group(*turn, SIGTERM);
    }
    for (const auto& turn : turns) wait_turn_finished(*turn, wait_per_turn);
}

}  // namespace veltrane::runtime
