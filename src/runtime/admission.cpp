#include "runtime/admission.hpp"

#include "core/data_files.hpp"

namespace veltrane::runtime {

std::expected<void, std::string> validate_request_ids(const StartRequest& request) {
    for (const std::string* id : {&request.task_id, &request.run_id, &request.member_id, &request.runtime.id}) {
        if (auto valid = core::validate_record_id(*id); !valid) return valid;
    }
    return {};
}

std::expected<StartupReservation, std::string> admit_turn(const RuntimeManager& manager, const StartRequest& request) {
    if (auto valid = validate_request_ids(request); !valid) return std::unexpected(valid.error());
    std::string key = turn_key(request.run_id, request.member_id);

    auto table = manager.live_turns->lock();
    if (!table) return std::unexpected(std::string(kProcessManagerUnavailable));
    // Read under the table lock, where the exit sequence sets it: every turn
    // admitted before the exit is in the table when the exit walks it.
    if (manager.shutting_down->load()) return std::unexpected(std::string(kShuttingDown));
    if ((*table)->contains(key)) return std::unexpected(std::string(kMemberBusy));
    if ((*table)->size() >= kMaxLiveTurns) return std::unexpected(std::string(kTooManyTurns));

    auto pending = std::make_shared<LiveTurn>();
    insert_live_turn(**table, key, pending);
    return StartupReservation(std::move(key), std::move(pending), manager.live_turns);
}

}  // namespace veltrane::runtime
