// One-process-per-turn agents, measured against the bare system:
//   (a) launch latency: from admission to the `started` event for a trivial
//       agent, against posix_spawn of the same script until it returns
//       (the child has started; it is reaped outside the timing);
//   (b) output throughput of an agent that writes a file of lines (cat),
//       one event per line, against a loop that writes each line of the same
//       file to a file and syncs it: the one full flush per event that the
//       trace needs is the floor, not the copying.
// Run with --benchmark_repetitions and random interleaving (bench/ratios)
// so that each case and its floor share the machine's load.
//
// Every event is flushed to disk before it is emitted, so run this from a
// disk-backed directory (bench_dir.hpp). $VELTRANE_BENCH_OUTPUT_MB sets the size
// of the output file (default 200); its lines are 4000 bytes long.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_dir.hpp"
#include "runtime/admission.hpp"
#include "runtime/runtime_event_sink.hpp"
#include "runtime/turn_launch.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace runtime = veltrane::runtime;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBytes = 4000;

fs::path bench_dir() { return veltrane::bench::prepare_bench_dir("turns-bench", {}); }

fs::path trivial_agent() {
    const fs::path script = bench_dir() / "trivial-agent";
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// A file of lines of kLineBytes bytes, made once per process.
const fs::path& output_file() {
    static const fs::path file = [] {
        const char* configured = std::getenv("VELTRANE_BENCH_OUTPUT_MB");
        const std::size_t megabytes = configured != nullptr ? std::stoul(configured) : 200;
        const fs::path path = bench_dir() / "output.txt";
        std::string line(kLineBytes - 1, 'o');
        line.push_back('\n');
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t written = 0; written < megabytes * 1000 * 1000; written += line.size()) out << line;
        return path;
    }();
    return file;
}

// A run manager over the bench directory whose sink does what start_run's
// does (the event's JSON handed to an emitter) and notes what came.
struct TurnBench {
    TurnBench() {
        manager.data_dir = veltrane::bench::prepare_bench_dir("turns-bench", {"traces"});
        sink = runtime::make_runtime_event_sink([this](std::string_view, std::string payload) {
            events.fetch_add(1);
            if (payload.find("\"kind\":\"started\"") != std::string::npos) started_at.store(Clock::now());
            if (payload.find("\"kind\":\"completed\"") != std::string::npos) completed_at.store(Clock::now());
        });
    }

    runtime::StartRequest request(const std::string& executable, const std::string& prompt) const {
        runtime::StartRequest r;
        r.task_id = "task-bench";
        r.run_id = "run-bench";
        r.member_id = "member-1";
        r.runtime = {.id = "bench-agent", .name = "Bench Agent", .executable = executable, .adapter = "generic",
                     .enabled = true, .args = {"{prompt}"}, .default_model = "", .permissions = {}};
        r.directory = bench_dir().string();
        r.prompt = prompt;
        return r;
    }

    bool start(const runtime::StartRequest& r) {
        auto reservation = runtime::admit_turn(manager, r);
        return reservation && runtime::start_run_blocking(manager, r, sink, std::move(*reservation)).has_value();
    }

    // Until the runner has removed the turn.
    void wait_until_ended() {
        for (;;) {
            if ((*manager.live_turns->lock())->empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    runtime::RuntimeManager manager;
    runtime::RuntimeEventSink sink;
    std::atomic<long> events{0};
    std::atomic<Clock::time_point> started_at{};
    std::atomic<Clock::time_point> completed_at{};
};

void BM_LaunchToStartedEvent(benchmark::State& state) {
    TurnBench bench;
    const auto request = bench.request(trivial_agent().string(), "hello");
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (!bench.start(request)) {
            state.SkipWithError("start_run failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(bench.started_at.load() - begin).count());
        bench.wait_until_ended();
    }
}

// posix_spawn returns once the child runs the new program: the moment the
// `started` event stands for.
void BM_SpawnUntilStarted(benchmark::State& state) {
    const std::string script = trivial_agent().string();
    std::string program = script, argument = "hello";
    char* argv[] = {program.data(), argument.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        const auto begin = Clock::now();
        const int error = posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv, environ);
        const auto started = Clock::now();
        int status = 0;
        if (error != 0 || ::waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("the script did not start");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(started - begin).count());
    }
}

void BM_AgentOutputThroughput(benchmark::State& state) {
    const fs::path& file = output_file();
    TurnBench bench;
    const auto request = bench.request("cat", file.string());
    for (auto _ : state) {
        bench.events.store(0);
        bench.completed_at.store({});
        const auto begin = Clock::now();
        if (!bench.start(request)) {
            state.SkipWithError("start_run failed");
            break;
        }
        while (bench.completed_at.load() == Clock::time_point{}) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double seconds = std::chrono::duration<double>(bench.completed_at.load() - begin).count();
        state.SetIterationTime(seconds);
        state.counters["events_per_second"] = static_cast<double>(bench.events.load()) / seconds;
        bench.wait_until_ended();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

// Each line of the same file written to a file and synced before the next.
void BM_WriteFsyncPerLine(benchmark::State& state) {
    const fs::path& file = output_file();
    const fs::path target = bench_dir() / "fsync-floor.txt";
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const auto begin = Clock::now();
        std::string line;
        while (std::getline(in, line)) {
            line.push_back('\n');
            if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(out) != 0) {
                state.SkipWithError("write failed");
                break;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

BENCHMARK(BM_LaunchToStartedEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpawnUntilStarted)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AgentOutputThroughput)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WriteFsyncPerLine)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
