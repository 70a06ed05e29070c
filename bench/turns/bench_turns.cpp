// One-process-per-turn agents, measured against the bare system:
//   (a) launch latency: from admission to the `started` event for a trivial
//       agent, against posix_spawn + waitpid of the same script;
//   (b) output throughput of an agent that writes a file of lines (cat),
//       as events and bytes per second, against cat of the same file to
//       /dev/null.
// Both sides of each pair run in the same process, one after the other.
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
            if ((*manager.processes->lock())->empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    runtime::RuntimeManager manager;
    runtime::RuntimeEventSink sink;
    std::atomic<long> events{0};
    std::atomic<Clock::time_point> started_at{};
    std::atomic<Clock::time_point> completed_at{};
};

// posix_spawn + waitpid, with standard output to `out` (nothing: inherited).
bool spawn_and_wait(const std::string& program, const std::string& argument, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY, 0);
    std::string program_copy = program, argument_copy = argument;
    char* argv[] = {program_copy.data(), argument_copy.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

void BM_SpawnAndWaitSameScript(benchmark::State& state) {
    const std::string script = trivial_agent().string();
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (!spawn_and_wait(script, "hello", nullptr)) {
            state.SkipWithError("the script failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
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

void BM_CatToDevNull(benchmark::State& state) {
    const fs::path& file = output_file();
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (!spawn_and_wait("/bin/cat", file.string(), "/dev/null")) {
            state.SkipWithError("cat failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

BENCHMARK(BM_LaunchToStartedEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SpawnAndWaitSameScript)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_AgentOutputThroughput)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
