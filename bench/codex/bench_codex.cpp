// The Codex app-server adapter's own costs: notifications handled per
// second (a command-output delta read from the pipe, parsed, matched to the
// running turn and recorded as one output line of it), against reading the
// same lines raw off a pipe; and an approval round (the request recorded
// for the page, the answer written back and its resolution recorded).
//
// Files go to $VELTRANE_BENCH_DIR, else to a directory under the current one.
// Point it at a tmpfs (/dev/shm) to see the adapter's own work: on disk the
// trace's fsync per event dominates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "agent_bench.hpp"
#include "bench_dir.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"
#include "runtime/turn.hpp"

namespace {

namespace runtime = veltrane::runtime;
using veltrane::bench::write_agent_line;
using veltrane::core::Json;
using veltrane::core::LineReader;
using veltrane::core::UniqueFd;

constexpr std::size_t kMaxLine = 1 << 20;

// What the app server sends while a command runs: 200 bytes of its output.
Json output_delta() {
    return Json{{"method", "item/commandExecution/outputDelta"},
                {"params",
                 {{"threadId", "thr-1"},
                  {"turnId", "turn-1"},
                  {"itemId", "cmd-1"},
                  {"delta", std::string(200, 'o') + " \"quoted\"\n"}}}};
}

// A connection with its first turn running: the benchmark plays the app
// server on the other ends of its pipes.
class RunningTurn : public veltrane::bench::PlayedConnection<runtime::codex::CodexAppServerConnection> {
public:
    RunningTurn() {
        const auto dir = veltrane::bench::prepare_bench_dir("codex-bench", {"traces"});
        auto turn = runtime::open_turn(dir, veltrane::bench::agent_bench_request("codex"), sink());
        if (!turn) throw std::runtime_error("setup failed");
        auto pipes = veltrane::bench::open_agent_pipes();
        agent_output = std::move(pipes.agent_output);
        connection = std::make_shared<runtime::codex::CodexAppServerConnection>(std::move(pipes.connection_input), *turn);
        reader = std::move(*runtime::start_agent_reader(connection, std::move(pipes.connection_output), runtime::codex::kReaderRules));

        LineReader written{UniqueFd(::dup(pipes.agent_input.get()))};
        // The id of the client's next request.
        const auto request_id = [&] {
            auto message = veltrane::core::parse_json(written.next(kMaxLine, {}).line);
            return message ? message->value("id", Json(nullptr)) : Json(nullptr);
        };
        write_agent_line(agent_output.get(), {{"id", request_id()}, {"result", {{"userAgent", "bench"}}}});
        (void)written.next(kMaxLine, {});  // initialized
        // The thread as the request's full access asked for it.
        write_agent_line(agent_output.get(), {{"id", request_id()},
                                               {"result",
                                                {{"thread", {{"id", "thr-1"}}},
                                                 {"approvalPolicy", "never"},
                                                 {"sandbox", {{"type", "dangerFullAccess"}}}}}});
        write_agent_line(agent_output.get(), {{"id", request_id()}, {"result", {{"turn", {{"id", "turn-1"}}}}}});
        wait_for(3);  // thread started, thread ready, capabilities
        // From here on, whatever the connection writes is drained.
        drain = veltrane::bench::drain_agent_input(std::move(pipes.agent_input));
    }
};

void BM_CodexNotificationsRecorded(benchmark::State& state) {
    RunningTurn codex;
    const Json delta = output_delta();
    const std::int64_t before = codex.recorded.load();
    codex.wait_for(before + veltrane::bench::stream_agent_lines(state, codex.agent_output.get(), delta));
}
BENCHMARK(BM_CodexNotificationsRecorded)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same lines read off a pipe and parsed.
void BM_ReadAndParseSameLines(benchmark::State& state) { veltrane::bench::read_and_parse_lines(state, output_delta()); }
BENCHMARK(BM_ReadAndParseSameLines)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CodexApprovalRound(benchmark::State& state) {
    RunningTurn codex;
    std::int64_t round = 0;
    for (auto _ : state) {
        ++round;
        const std::int64_t before = codex.recorded.load();
        write_agent_line(codex.agent_output.get(),
                         {{"id", 1000 + round},
                          {"method", "item/commandExecution/requestApproval"},
                          {"params",
                           {{"threadId", "thr-1"},
                            {"turnId", "turn-1"},
                            {"itemId", "cmd-" + std::to_string(round)},
                            {"command", "touch marker.txt"}}}});
        codex.wait_for(before + 1);
        const auto request = veltrane::core::parse_json(codex.last());
        if (!request || !codex.connection->respond_permission((*request)["requestId"], std::string("accept"))) {
            state.SkipWithError("no approval to answer");
            break;
        }
        codex.wait_for(before + 2);  // the resolution line
    }
    state.SetItemsProcessed(round);
}
BENCHMARK(BM_CodexApprovalRound)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
