// The Pi adapter's own cost: Pi events handled per second (a message_update
// read from the pipe, parsed, looked at and recorded again as one output
// line of the turn), the bulk of what Pi prints while it streams an answer.
//
// Files go where bench_dir.hpp says. On a tmpfs (/dev/shm) the figure is
// the adapter's own work; on disk the trace's fsync per event dominates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "agent_bench.hpp"
#include "bench_dir.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/pi/pi_rpc_connection.hpp"
#include "runtime/turn.hpp"

namespace {

namespace runtime = veltrane::runtime;
namespace core = veltrane::core;
namespace bench = veltrane::bench;
using core::Json;

// Plays Pi's side of the start: answers get_state and prompt, then starts the run.
void answer_start(core::UniqueFd commands, int pi_output) {
    core::LineReader reader(std::move(commands));
    for (;;) {
        auto line = reader.next(1 << 20, core::WaitLimit::after(std::chrono::seconds(30)));
        if (line.status != core::LineReader::Status::line) return;
        const Json command = *core::parse_json(line.line);
        const std::string type = command["type"];
        Json response{{"type", "response"}, {"id", command["id"]}, {"command", type}, {"success", true}};
        if (type == "get_state") {
            response["data"] = {{"sessionId", "s-1"}, {"isStreaming", false}, {"isCompacting", false},
                                {"pendingMessageCount", 0}, {"model", {{"provider", "p"}, {"id", "m"}}}};
        }
        bench::write_agent_line(pi_output, response);
        if (type == "prompt") {
            bench::write_agent_line(pi_output, {{"type", "agent_start"}});
            return;  // the benchmark writes nothing more to Pi
        }
    }
}

Json message_update() {
    const std::string text = std::string(300, 'w') + " \"quoted\"\n";
    return {{"type", "message_update"},
            {"assistantMessageEvent",
             {{"type", "text_delta"}, {"contentIndex", 0}, {"delta", "word "},
              {"partial", {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", text}}})},
                           {"provider", "p"}, {"model", "m"}, {"stopReason", "stop"}}}}}};
}

void BM_PiEventsRecorded(benchmark::State& state) {
    const auto dir = bench::prepare_bench_dir("pi-bench", {"traces"});
    std::atomic<std::int64_t> recorded{0};
    auto turn = runtime::open_turn(dir, bench::agent_bench_request("pi"),
                                                 [&](runtime::RuntimeEvent, std::string) { ++recorded; });
    int to_pi[2];
    int from_pi[2];
    if (::pipe2(to_pi, O_CLOEXEC) != 0 || ::pipe2(from_pi, O_CLOEXEC) != 0 || !turn) {
        state.SkipWithError("setup failed");
        return;
    }
    ::fcntl(to_pi[1], F_SETFL, O_NONBLOCK);
    core::UniqueFd pi_output(from_pi[1]);
    std::thread pi_side(answer_start, core::UniqueFd(to_pi[0]), pi_output.get());
    auto connection = runtime::pi::PiRpcConnection::create(core::UniqueFd(to_pi[1]), *turn);
    auto reader = runtime::start_agent_reader(connection, core::UniqueFd(from_pi[0]), runtime::pi::kReaderRules);
    pi_side.join();
    // capabilities, session, session ready, the two answers and agent_start
    while (recorded.load() < 6) std::this_thread::yield();

    const Json update = message_update();
    const std::int64_t before = recorded.load();
    std::int64_t sent = 0;
    for (auto _ : state) {
        bench::write_agent_line(pi_output.get(), update);
        ++sent;
    }
    while (recorded.load() < before + sent) std::this_thread::yield();
    state.SetItemsProcessed(sent);

    pi_output.reset();
    reader->finish();
}
BENCHMARK(BM_PiEventsRecorded)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same lines read off a pipe and parsed.
void BM_ReadAndParseSameLines(benchmark::State& state) { bench::read_and_parse_lines(state, message_update()); }
BENCHMARK(BM_ReadAndParseSameLines)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
