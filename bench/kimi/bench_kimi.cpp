// The Kimi adapter's own costs: agent messages handled per second (a
// session/update read from the pipe, parsed, checked and recorded as one
// output line of the turn), and writing and checking the session approval
// record (which forces the record and its directory to disk).
//
// Files go to $VELTRANE_BENCH_DIR, else to a directory under the current one.
// Point it at a tmpfs (/dev/shm) to see the adapter's own work: on disk the
// trace's fsync per event dominates the update figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "agent_bench.hpp"
#include "bench_dir.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/turn.hpp"

namespace {

namespace runtime = veltrane::runtime;
namespace kimi = veltrane::runtime::kimi;
using veltrane::core::Json;

std::filesystem::path bench_dir() { return veltrane::bench::prepare_bench_dir("kimi-bench", {"traces", "permissions"}); }

runtime::StartRequest bench_request() {
    runtime::StartRequest request = veltrane::bench::agent_bench_request("kimi");
    request.additional_directories = {"/work/lib", "/work/docs"};
    return request;
}

using veltrane::bench::write_agent_line;

Json message_chunk() {
    return {{"jsonrpc", "2.0"}, {"method", "session/update"},
        {"params", {{"sessionId", "s-1"}, {"update", {{"sessionUpdate", "agent_message_chunk"},
            {"content", {{"type", "text"}, {"text", std::string(200, 'w') + " \"quoted\"\n"}}}}}}}};
}

// A connection past its handshake, fed session/update lines by the benchmark.
void BM_KimiUpdatesRecorded(benchmark::State& state) {
    const auto dir = bench_dir();
    std::atomic<std::int64_t> recorded{0};
    auto turn =
        runtime::open_turn(dir, bench_request(), [&](runtime::RuntimeEvent, std::string) { ++recorded; });
    int to_agent[2];
    int from_agent[2];
    if (::pipe2(to_agent, O_CLOEXEC) != 0 || ::pipe2(from_agent, O_CLOEXEC) != 0 || !turn) {
        state.SkipWithError("setup failed");
        return;
    }
    ::fcntl(to_agent[1], F_SETFL, O_NONBLOCK);
    veltrane::core::UniqueFd agent_output(from_agent[1]);
    // Drains what the connection writes, so its writes never wait.
    std::thread drain([fd = veltrane::core::UniqueFd(to_agent[0])] {
        char buffer[4096];
        while (::read(fd.get(), buffer, sizeof buffer) > 0) {
        }
    });
    auto connection = std::make_shared<kimi::KimiAcpConnection>(
        veltrane::core::UniqueFd(to_agent[1]), *turn, dir);
    auto reader = runtime::start_agent_reader(connection, veltrane::core::UniqueFd(from_agent[0]), kimi::kReaderRules);
    write_agent_line(agent_output.get(), {{"jsonrpc", "2.0"}, {"id", 1},
        {"result", {{"protocolVersion", 1}, {"agentInfo", {{"name", "Kimi Code CLI"}}}}}});
    write_agent_line(agent_output.get(), {{"jsonrpc", "2.0"}, {"id", 2},
        {"result", {{"sessionId", "s-1"}, {"modes", {{"availableModes", Json::array({{{"id", "yolo"}}})}}}}}});
    write_agent_line(agent_output.get(), {{"jsonrpc", "2.0"}, {"id", 3}, {"result", Json::object()}});

    const Json update = message_chunk();
    const std::int64_t before = recorded.load() + 2;  // the session lines
    std::int64_t sent = 0;
    for (auto _ : state) {
        write_agent_line(agent_output.get(), update);
        ++sent;
    }
    while (recorded.load() < before + sent) std::this_thread::yield();
    state.SetItemsProcessed(sent);

    agent_output.reset();
    reader->finish();
    connection.reset();
    drain.join();
}
BENCHMARK(BM_KimiUpdatesRecorded)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: the same lines read off a pipe and parsed.
void BM_ReadAndParseSameLines(benchmark::State& state) { veltrane::bench::read_and_parse_lines(state, message_chunk()); }
BENCHMARK(BM_ReadAndParseSameLines)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_KimiApprovalRecordWrite(benchmark::State& state) {
    const auto dir = bench_dir();
    const auto request = bench_request();
    for (auto _ : state) {
        if (!kimi::kimi_write_approval_record(dir, request, "session-1")) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KimiApprovalRecordWrite)->Unit(benchmark::kMicrosecond);

void BM_KimiApprovalRecordCheck(benchmark::State& state) {
    const auto dir = bench_dir();
    const auto request = bench_request();
    (void)kimi::kimi_write_approval_record(dir, request, "session-1");
    for (auto _ : state) benchmark::DoNotOptimize(kimi::kimi_session_approved_by_record(dir, request, "session-1"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KimiApprovalRecordCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
