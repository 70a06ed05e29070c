/*
 * Adds text to a live turn by looking up its connection under two nested locks, the table's and
 * then the turn's own slot, and calling it once both are released.
 */
#include "runtime/turn_input.hpp"

#include "core/data_files.hpp"
#include "core/text.hpp"

namespace veltrane::runtime {

std::expected<void, std::string> steer_run_blocking(LiveTurns& live_turns, const std::string& run_id,
                                                    const std::string& member_id, std::string input) {
    for (const std::string* id : {&run_id, &member_id}) {
        if (auto valid = core::validate_record_id(*id); !valid) return valid;
    }
    // Blankness is judged on the trimmed text but size on the full one, so 1,048,576 bytes pass
    // and one more is refused.
    if (core::trim_unicode_whitespace(input).empty() || input.size() > kMaxAddedInputBytes) {
        return std::unexpected("Additional input must be nonempty and at most 1 MiB");
    }
    std::shared_ptr<NativeConnection> connection;
    {
        auto table = live_turns.lock();
        if (!table) return std::unexpected("Runtime state unavailable");
        const auto found = (*table)->find(turn_key(run_id, member_id));
        if (found == (*table)->end()) return std::unexpected("This turn is no longer active");
        if (found->second->stopping.load()) return std::unexpected("This turn is stopping");
        auto slot = found->second->connection.lock();
        if (!slot) return std::unexpected("Native connection unavailable");
        if (!**slot) return std::unexpected("This runtime does not support input while running");
        // Copying the shared pointer keeps the connection alive after the locks are gone, even if
        // the turn leaves the table meanwhile.
        connection = **slot;
    }
    return connection->steer(std::move(input));
}

}  // namespace veltrane::runtime
