// The commands that act on live turns from the main thread: stopping a run
// (or one member of it), answering a tool's permission request, and listing
// the live turns for a freshly loaded page. None of them waits for a
// process or a turn's outcome.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "runtime/live_turns.hpp"

namespace veltrane::runtime {

// Flags every matching turn as stopping (the runner or the monitor ends
// it); turns on an agent connection are also interrupted, with no lock held.
[[nodiscard]] std::expected<void, std::string> stop_run_turns(LiveTurns& live_turns, const std::string& run_id,
                                                              const std::optional<std::string>& member_id);

// Hands the answer to the turn's agent connection.
[[nodiscard]] std::expected<void, std::string> respond_runtime_permission(LiveTurns& live_turns,
                                                                          const std::string& run_id,
                                                                          const std::string& member_id,
                                                                          const std::string& request_id,
                                                                          std::optional<std::string> option_id);

struct ActiveTurn {
    std::string run_id;
    std::string member_id;
    bool stopping = false;
};

// Every live turn, pending ones included, sorted by run then member (bytes).
[[nodiscard]] std::expected<std::vector<ActiveTurn>, std::string> active_runtime_turns(LiveTurns& live_turns);

// The answer's JSON: [{"runId":..,"memberId":..,"stopping":..},...] in that key order.
std::string active_turns_json(const std::vector<ActiveTurn>& turns);

}  // namespace veltrane::runtime
