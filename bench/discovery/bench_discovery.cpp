// Costs of finding and starting agent tools: the search path, resolving a
// bare name, starting and reaping a child, one version probe against a bare
// spawn of the same tool (its floor), and reading a child's output line by line.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"
#include "discovery/probe.hpp"
#include "discovery/search_path.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace veltrane;

// A home with a few installed Node versions and one fake tool, made once.
const fs::path& bench_home() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "veltrane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        const fs::path dir = pattern;
        for (const char* version : {"18.17.0", "20.11.0", "22.1.0"}) {
            fs::create_directories(dir / ".nvm/versions/node" / version / "bin");
        }
        fs::create_directories(dir / ".local/bin");
        const fs::path tool = dir / ".local/bin/bench-tool";
        std::ofstream(tool) << "#!/bin/sh\necho 'bench-tool 1.0.0'\n";
        fs::permissions(tool, fs::perms::owner_all);
        ::setenv("HOME", dir.c_str(), 1);
        return dir;
    }();
    return home;
}

void BM_ExtendedSearchPath(benchmark::State& state) {
    bench_home();
    for (auto _ : state) benchmark::DoNotOptimize(discovery::extended_search_path());
}
BENCHMARK(BM_ExtendedSearchPath);

void BM_ResolveBareName(benchmark::State& state) {
    bench_home();
    for (auto _ : state) benchmark::DoNotOptimize(discovery::resolve_runtime_executable("bench-tool"));
}
BENCHMARK(BM_ResolveBareName);

void BM_SpawnAndReap(benchmark::State& state) {
    core::SpawnOptions options;
    options.program = "/bin/true";
    options.stdout_mode = core::Stdio::null_device;
    options.stderr_mode = core::Stdio::null_device;
    for (auto _ : state) {
        auto child = core::ChildProcess::spawn(options);
        if (!child) state.SkipWithError("spawn failed");
        (*child)->wait_exit_until(std::chrono::steady_clock::now() + std::chrono::seconds(5));
        (*child)->reap();
    }
}
BENCHMARK(BM_SpawnAndReap)->Unit(benchmark::kMicrosecond);

// Dominated by the probe's 25 ms polling step.
void BM_ProbeRuntimeVersion(benchmark::State& state) {
    const std::string tool = (bench_home() / ".local/bin/bench-tool").string();
    for (auto _ : state) benchmark::DoNotOptimize(discovery::probe_runtime_version(tool));
}
BENCHMARK(BM_ProbeRuntimeVersion)->Unit(benchmark::kMillisecond);

// The probe's floor: posix_spawn of the same tool with its output on a pipe,
// read to the end, then waitpid.
void BM_BareSpawnReadAndWait(benchmark::State& state) {
    std::string tool = (bench_home() / ".local/bin/bench-tool").string();
    std::string flag = "--version";
    char* argv[] = {tool.data(), flag.data(), nullptr};
    for (auto _ : state) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = 0;
        const int error = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char buffer[4096];
        while (::read(out[0], buffer, sizeof buffer) > 0) {
        }
        ::close(out[0]);
        int status = 0;
        if (error != 0 || ::waitpid(pid, &status, 0) != pid) state.SkipWithError("spawn failed");
    }
}
BENCHMARK(BM_BareSpawnReadAndWait)->Unit(benchmark::kMillisecond);

// An agent's output: 100-byte lines through a pipe from a writer thread.
void BM_LineReaderThroughput(benchmark::State& state) {
    const std::string line = std::string(99, 'x') + "\n";
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    for (auto _ : state) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) state.SkipWithError("pipe failed");
        std::thread writer([&, fd = ends[1]] {
            for (int i = 0; i < 10; ++i) core::write_all(fd, block, core::WaitLimit::after(std::chrono::seconds(10)));
            ::close(fd);
        });
        core::LineReader reader{core::UniqueFd(ends[0])};
        std::size_t lines = 0;
        while (reader.next(4 << 20, core::WaitLimit::after(std::chrono::seconds(10))).status ==
               core::LineReader::Status::line) {
            ++lines;
        }
        writer.join();
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()) * 10);
}
BENCHMARK(BM_LineReaderThroughput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
