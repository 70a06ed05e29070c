// Events per second recorded through TraceRecorder (build, append, fsync,
// emit to a counting sink) against the floor: a plain loop of write + fsync
// of lines of the same size to a file on the same file system.
//
// Files go to $VELTRANE_BENCH_DIR, else to a directory under the current one
// (run it from a disk-backed directory: fsync on tmpfs costs nothing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_dir.hpp"
#include "core/runtime_event.hpp"
#include "runtime/trace_recorder.hpp"

namespace {

namespace runtime = veltrane::runtime;

const std::string kOutput = std::string(120, 'o') + " \"quoted\"\tdone\n";

std::filesystem::path bench_dir() { return veltrane::bench::prepare_bench_dir("trace-append-bench", {"traces"}); }

runtime::StartRequest bench_request() {
    runtime::StartRequest request;
    request.task_id = "task-bench";
    request.run_id = "run-bench";
    request.member_id = "member-1";
    return request;
}

// The same line the recorder writes for one output event.
std::string sample_line() {
    veltrane::core::RuntimeEvent event{"0b5e7c1a-3f2d-4e6b-9a8c-1d2e3f4a5b6c", "task-bench", "run-bench", "member-1",
                                       "2026-03-01T09:05:07.042Z", veltrane::core::RuntimeEventKind::stdout_, kOutput, {}};
    return veltrane::core::runtime_event_to_json(event) + "\n";
}

void BM_WriteFsyncFloor(benchmark::State& state) {
    const auto path = bench_dir() / "floor.jsonl";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    const std::string line = sample_line();
    for (auto _ : state) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
            state.SkipWithError("write or fsync failed");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

void BM_TraceRecorder(benchmark::State& state) {
    std::atomic<long> emitted{0};
    auto recorder = runtime::TraceRecorder::open(bench_dir(), bench_request(),
                                                 [&emitted](runtime::RuntimeEvent, std::string) { emitted.fetch_add(1); });
    if (!recorder) {
        state.SkipWithError(recorder.error().c_str());
        return;
    }
    for (auto _ : state) (*recorder)->record_output_text(runtime::RuntimeEventKind::stdout_, kOutput);
    if ((*recorder)->trace_failed()) state.SkipWithError("trace append failed");
    state.SetItemsProcessed(emitted.load());
}

BENCHMARK(BM_WriteFsyncFloor)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TraceRecorder)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
