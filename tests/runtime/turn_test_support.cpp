/*
 * Lets tests run real turns against a scripted agent. A bench admits and launches a request as one
 * step, collects its events in a log, and can wait for an outcome or read back the saved trace. On
 * destruction it asks every turn still in the table to stop and waits until the table is empty, so
 * no turn is left there when the bench's members go away.
 */
#include "runtime/turn_test_support.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "runtime/admission.hpp"
#include "runtime/start_request.hpp"
#include "runtime/trace_file.hpp"
#include "runtime/turn_launch.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

std::filesystem::path scripted_agent() {
    return std::filesystem::path(VELTRANE_TEST_DIR) / "runtime" / "scripted-agent";
}

StartRequest agent_request(const std::string& run_id, const std::string& member_id, const std::string& prompt,
                           const std::filesystem::path& directory) {
    // The members not named here, such as the generic adapter, the enabled flag and the empty
    // model, come from the base request.
    return start_request(core::Json{
        {"runId", run_id},
        {"memberId", member_id},
        {"runtime",
         {{"id", "fake-agent"},
          {"name", "Fake Agent"},
          {"executable", scripted_agent().string()},
          {"args", core::Json::array({"{prompt}"})}}},
        {"directory", directory.string()},
        {"prompt", prompt},
    });
}

bool is_outcome(RuntimeEventKind kind) {
    return kind == RuntimeEventKind::completed || kind == RuntimeEventKind::failed ||
           kind == RuntimeEventKind::stopped;
}

TurnBench::TurnBench() { manager.data_dir = data.path(); }

TurnBench::~TurnBench() {
    // The lock on the table ends with this block, before the wait below: a runner needs it to
    // remove its key.
    if (auto table = manager.live_turns->lock()) {
        for (auto& [key, turn] : **table) turn->stopping.store(true);
    }
    while (live_turns() > 0) std::this_thread::sleep_for(5ms);
}

std::expected<void, std::string> TurnBench::start(const StartRequest& request) {
    // A refused admission returns its message and launches nothing; otherwise the launch takes
    // over the reservation.
    auto reservation = admit_turn(manager, request);
    if (!reservation) return std::unexpected(reservation.error());
    return start_run_blocking(manager, request, log.sink(), std::move(*reservation));
}

std::optional<RuntimeEvent> TurnBench::wait_for_outcome(const std::string& member_id,
                                                        std::chrono::milliseconds limit) {
    std::optional<RuntimeEvent> outcome;
    eventually(
        [&] {
            for (const auto& event : log.events()) {
                // Looks at the member's first outcome in the log. While its key, such as
                // "run-1:m1", is still in the table, the answer is false and the check is
                // repeated.
                if (event.member_id != member_id || !is_outcome(event.kind)) continue;
                // The runner removes the key right after recording the outcome.
                if (!(*manager.live_turns->lock())->contains(event.run_id + ":" + member_id)) outcome = event;
                return outcome.has_value();
            }
            return false;
        },
        limit);
    return outcome;
}

std::size_t TurnBench::live_turns() { return (*manager.live_turns->lock())->size(); }

std::vector<std::string> TurnBench::trace_lines(const StartRequest& request) const {
    const auto path = data.path() / "traces" / request.task_id / request.run_id / (request.member_id + ".jsonl");
    std::vector<std::string> lines;
    std::string text = veltrane::testing::read_file(path);
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        // Without a final newline, end is npos and substr takes the rest, so an unterminated last
        // line is returned too.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace veltrane::testing
