// The Claude Code adapter's own costs: messages handled per second (a
// partial-message stream_event read from the pipe, parsed, checked and
// recorded as one output line of the turn), and a tool permission round
// (the request recorded for the page, the answer written back and its
// resolution recorded).
//
// Files go to $VELTRANE_BENCH_DIR, else to a directory under the current one.
// Point it at a tmpfs (/dev/shm) to see the adapter's own work: on disk the
// trace's fsync per event dominates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "agent_bench.hpp"
#include "bench_dir.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/claude/claude_connection.hpp"
#include "runtime/turn.hpp"

namespace {

namespace runtime = veltrane::runtime;
using veltrane::core::Json;
using veltrane::core::UniqueFd;

using veltrane::bench::write_agent_line;

// A connection past its handshake with its first prompt outstanding: the
// benchmark plays Claude Code on the other ends of its pipes.
class InitializedConnection : public veltrane::bench::PlayedConnection<runtime::claude::ClaudeConnection> {
public:
    InitializedConnection() {
        const auto dir = veltrane::bench::prepare_bench_dir("claude-bench", {"traces"});
        auto turn = runtime::open_turn(dir, veltrane::bench::agent_bench_request("claude"), sink());
        if (!turn) throw std::runtime_error("setup failed");
        auto pipes = veltrane::bench::open_agent_pipes();
        agent_output = std::move(pipes.agent_output);
        connection = std::make_shared<runtime::claude::ClaudeConnection>(std::move(pipes.connection_input), *turn);
        reader = std::move(*runtime::start_agent_reader(connection, std::move(pipes.connection_output), runtime::claude::kReaderRules));

        veltrane::core::LineReader written(UniqueFd(::dup(pipes.agent_input.get())));
        const auto initialize = veltrane::core::parse_json(written.next(1 << 20, {}).line);
        write_agent_line(agent_output.get(), {{"type", "control_response"},
                                        {"response", {{"subtype", "success"}, {"request_id", (*initialize)["request_id"]}}}});
        (void)written.next(1 << 20, {});  // the prompt
        write_agent_line(agent_output.get(), {{"type", "system"}, {"subtype", "init"}, {"session_id", "session-1"}});
        wait_for(2);  // the capability line and the system message
        // From here on, whatever the connection writes is drained.
        drain = veltrane::bench::drain_agent_input(std::move(pipes.agent_input));
    }
};

Json stream_delta() {
    return {{"type", "stream_event"},
            {"session_id", "session-1"},
            {"parent_tool_use_id", nullptr},
            {"uuid", "0f6e2f4c-3c4b-4d4e-9a2b-1c2d3e4f5a6b"},
            {"event",
             {{"type", "content_block_delta"},
              {"index", 0},
              {"delta", {{"type", "text_delta"}, {"text", std::string(200, 'w') + " \"quoted\"\n"}}}}}};
}

void BM_ClaudeStreamEventsRecorded(benchmark::State& state) {
    InitializedConnection claude;
    const std::int64_t before = claude.recorded.load();
    claude.wait_for(before + veltrane::bench::stream_agent_lines(state, claude.agent_output.get(), stream_delta()));
}
BENCHMARK(BM_ClaudeStreamEventsRecorded)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same lines read off a pipe and parsed.
void BM_ReadAndParseSameLines(benchmark::State& state) { veltrane::bench::read_and_parse_lines(state, stream_delta()); }
BENCHMARK(BM_ReadAndParseSameLines)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ClaudePermissionRound(benchmark::State& state) {
    InitializedConnection claude;
    std::int64_t round = 0;
    for (auto _ : state) {
        const std::string id = "perm-" + std::to_string(++round);
        const std::int64_t before = claude.recorded.load();
        write_agent_line(claude.agent_output.get(),
                   {{"type", "control_request"},
                    {"request_id", id},
                    {"request",
                     {{"subtype", "can_use_tool"},
                      {"tool_name", "Bash"},
                      {"tool_use_id", "toolu_" + id},
                      {"input", {{"command", "touch marker.txt"}, {"description", "Make a marker"}}}}}});
        claude.wait_for(before + 1);
        if (!claude.connection->respond_permission(id, std::string("allow_once"))) {
            state.SkipWithError("answer refused");
            break;
        }
    }
    state.SetItemsProcessed(round);
}
BENCHMARK(BM_ClaudePermissionRound)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
