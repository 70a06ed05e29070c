// Helpers for the run-manager tests: a run manager over a temporary data
// directory, requests for the scripted fake agent, and the event log its
// turns record into.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/live_turns.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"
#include "runtime/runtime_manager.hpp"
#include "support/event_log.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

using namespace std::chrono_literals;

// A fake generic agent that runs its prompt as a shell script.
std::filesystem::path scripted_agent();

// A generic runtime over the scripted agent; `prompt` is the agent's script.
StartRequest agent_request(const std::string& run_id, const std::string& member_id, const std::string& prompt,
                           const std::filesystem::path& directory);

using veltrane::testing::EventLog;

// A run manager with its own data directory.
struct TurnBench {
    TurnBench();
    // Stops what still runs and waits for it, so that no turn outlives the
    // log it records into (a test that failed half-way leaves turns behind).
    ~TurnBench();

    // Admission and the launch job, as start_run runs them.
    [[nodiscard]] std::expected<void, std::string> start(const StartRequest& request);
    // Waits until the member's turn has ended and left the table.
    std::optional<RuntimeEvent> wait_for_outcome(const std::string& member_id = "m1",
                                                 std::chrono::milliseconds limit = 120s);
    std::size_t live_turns();
    // The member's trace file, one line per element.
    std::vector<std::string> trace_lines(const StartRequest& request) const;

    veltrane::testing::TempDir data;
    veltrane::testing::TempDir work;
    RuntimeManager manager;
    EventLog log;
};

bool is_outcome(RuntimeEventKind kind);

}  // namespace veltrane::testing
