/*
 * Acts on turns that are already live: stops those of a run or of one member, passes on the answer
 * to a permission request, and lists the turns. The first two check the identifiers, copy shared
 * pointers out under the table lock and call the connection only after releasing it, so a slow
 * connection does not hold up the table. The `stopping` flag links all three: once a stop sets it,
 * permission answers are refused and the list reports it.
 */
#include "runtime/turn_control.hpp"

#include <signal.h>

#include <algorithm>

#include "core/data_files.hpp"
#include "core/json_object_writer.hpp"
#include "runtime/admission.hpp"

namespace veltrane::runtime {

namespace {

constexpr std::string_view kNativeStateUnavailable = "Native protocol state unavailable";

// Takes pointers because an initializer list of strings would copy each one. The first invalid
// identifier decides the error.
[[nodiscard]] std::expected<void, std::string> validate_ids(std::initializer_list<const std::string*> ids) {
    for (const std::string* id : ids) {
        if (auto valid = core::validate_record_id(*id); !valid) return std::unexpected(valid.error());
    }
    return {};
}

// What a stop still needs once the table is unlocked. The shared pointers keep both objects alive
// even if the turn leaves the table in the meantime.
struct Interruption {
    std::shared_ptr<NativeConnection> connection;
    std::shared_ptr<LiveTurn> turn;  // signals its group only while the agent is unreaped
};

}  // namespace

// Finding no matching turn is a success, so stopping a run that has already ended does no harm.
std::expected<void, std::string> stop_run_turns(LiveTurns& live_turns, const std::string& run_id,
                                                const std::optional<std::string>& member_id) {
    if (auto valid = validate_ids({&run_id}); !valid) return valid;
    if (member_id) {
        if (auto valid = validate_ids({&*member_id}); !valid) return valid;
    }
    // The colon belongs to the prefix: run "ab" never matches the turns of run "abc".
    const std::string prefix = run_id + ":";
    const std::optional<std::string> exact = member_id ? std::optional(turn_key(run_id, *member_id)) : std::nullopt;

    std::vector<Interruption> interruptions;
    {
        auto table = live_turns.lock();
        if (!table) return std::unexpected(std::string(kProcessManagerUnavailable));
        for (const auto& [key, turn] : **table) {
            if (exact ? key != *exact : !key.starts_with(prefix)) continue;
            // Set before the connection is looked at, because a turn may have none; this flag is
            // then all that such a turn gets here.
            turn->stopping.store(true);
            auto slot = turn->connection.lock();
            if (!slot) return std::unexpected(std::string(kNativeStateUnavailable));
            if (**slot) interruptions.push_back({**slot, turn});
        }
    }
    for (const auto& [connection, turn] : interruptions) {
        connection->interrupt();
        // Asked after interrupt(), so a connection that failed during that call is noticed too;
        // its agent's group is then killed outright.
        if (connection->is_failed()) signal_turn_group(*turn, SIGKILL);
    }
    return {};
}

std::expected<void, std::string> respond_runtime_permission(LiveTurns& live_turns, const std::string& run_id,
                                                            const std::string& member_id,
                                                            const std::string& request_id,
                                                            std::optional<std::string> option_id) {
    if (auto valid = validate_ids({&run_id, &member_id, &request_id}); !valid) return valid;
    // Declared outside the block so that the copied pointer outlives both locks and keeps the
    // connection alive for the call at the end.
    std::shared_ptr<NativeConnection> connection;
    {
        auto table = live_turns.lock();
        if (!table) return std::unexpected(std::string(kProcessManagerUnavailable));
        const auto found = (*table)->find(turn_key(run_id, member_id));
        if (found == (*table)->end()) return std::unexpected("This run is no longer active");
        // A stopping turn can still be in the table, so finding it is not enough to accept an
        // answer.
        if (found->second->stopping.load()) return std::unexpected("This run is stopping");
        auto slot = found->second->connection.lock();
        if (!slot) return std::unexpected(std::string(kNativeStateUnavailable));
        if (!**slot) return std::unexpected("This runtime does not support permission responses");
        connection = **slot;
    }
    return connection->respond_permission(request_id, std::move(option_id));
}

std::expected<std::vector<ActiveTurn>, std::string> active_runtime_turns(LiveTurns& live_turns) {
    std::vector<ActiveTurn> turns;
    {
        auto table = live_turns.lock();
        if (!table) return std::unexpected("Cannot determine live runtime turn state");
        turns.reserve((*table)->size());
        for (const auto& [key, turn] : **table) {
            // A key that does not split into its two identifiers is left out and does not fail the
            // whole list.
            if (auto parts = split_turn_key(key)) {
                turns.push_back({std::string(parts->first), std::string(parts->second), turn->stopping.load()});
            }
        }
    }
    // Sorted after the lock is released, by run and then by member, so the result does not depend
    // on the table's order. The comparison is by text: member "10" comes before member "9".
    std::sort(turns.begin(), turns.end(), [](const ActiveTurn& a, const ActiveTurn& b) {
        return std::tie(a.run_id, a.member_id) < std::tie(b.run_id, b.member_id);
    });
    return turns;
}

std::string active_turns_json(const std::vector<ActiveTurn>& turns) {
    std::string out = "[";
    for (const ActiveTurn& turn : turns) {
        // `out` starts as the single bracket, so a size above 1 means an object is already there
        // and a comma must precede the next; no turns give "[]".
        if (out.size() > 1) out += ',';
        core::JsonObjectWriter object(out);
        object.string("runId", turn.run_id);
        object.string("memberId", turn.member_id);
        object.boolean("stopping", turn.stopping);
        object.end();
    }
    out += ']';
    return out;
}

}  // namespace veltrane::runtime
