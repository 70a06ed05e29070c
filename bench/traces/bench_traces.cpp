// Trace read-back of 100 MB of trace lines spread over 1,000 member runs
// (reading, merging and writing the answer), against its floor: reading the
// same files and parsing every line with the plain JSON parser (the split
// alone is shown too). Run with --benchmark_repetitions (bench/ratios).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/ids.hpp"
#include "core/runtime_event.hpp"
#include "storage/trace_readback.hpp"

namespace {

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

namespace fs = std::filesystem;
namespace storage = veltrane::storage;
using veltrane::core::RuntimeEvent;
using veltrane::core::RuntimeEventKind;

// The ids are built from f % 50 and f / 50, so 1,000 files make 50 tasks with 20 runs each and no
// pair comes twice: f = 137 gives task-37, run-2.
constexpr int kFiles = 1000;
// A file ends with the first line that reaches this size, so each is up to one line larger; the
// rates use the summed real sizes, not this constant.
constexpr std::size_t kBytesPerFile = 100 * 1000;  // 100 MB in all

// The input shared by the four benchmarks: the constructor writes the files, the destructor
// deletes the whole directory. refs and bytes describe what is on disk, so nothing may add or
// remove files in between.
struct Traces {
    fs::path data_dir;
    std::vector<storage::TraceRef> refs;
    std::size_t bytes = 0;

    Traces() {
        // mkdtemp replaces the six X in place, so it needs a writable string; data_dir is taken
        // from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "bench-traces-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        data_dir = pattern;
        for (int f = 0; f < kFiles; ++f) {
            storage::TraceRef ref{"task-" + std::to_string(f % 50), "run-" + std::to_string(f / 50), "member-0"};
            const auto path = storage::trace_path(data_dir, ref);
            fs::create_directories(path.parent_path());
            std::string content;
            for (int line = 0; content.size() < kBytesPerFile; ++line) {
                RuntimeEvent event{veltrane::core::new_uuid_v4(), ref.task_id, ref.run_id, ref.member_id,
                                   "2026-03-01T09:" + std::to_string(10 + line % 50) + ":07.042Z",
                                   line % 20 == 0 ? RuntimeEventKind::stderr_ : RuntimeEventKind::stdout_,
                                   "output line " + std::to_string(line) + ": " + std::string(150 + line % 100, 'x') +
                                       " \"quoted\"\twith a tab",
                                   std::nullopt};
                // The quotes and the tab in the text are escaped by the JSON writer, so an event
                // stays on one line and the newline below is its only separator.
                content += veltrane::core::runtime_event_to_json(event);
                content += '\n';
            }
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before a benchmark opens it.
            std::ofstream(path, std::ios::binary) << content;
            bytes += content.size();
            // Moved last, because the path and the events above still read the ids from ref.
            refs.push_back(std::move(ref));
        }
    }
    ~Traces() { fs::remove_all(data_dir); }
};

// Built on the first call and removed at program exit. Each benchmark calls it before its loop,
// which keeps the writing of 100 MB out of the timing.
const Traces& traces() {
    static const Traces instance;
    return instance;
}

void BM_TraceReadback(benchmark::State& state) {
    const Traces& t = traces();
    for (auto _ : state) {
        auto events = storage::read_trace_events(t.data_dir, t.refs, {});
        if (!events) throw std::runtime_error(events.error());
        benchmark::DoNotOptimize(storage::write_trace_events_json(*events));
    }
    // The rate counts the trace bytes read, not the size of the JSON answer, so that all four
    // cases can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}

// The reading alone, without writing the answer.
void BM_TraceReadOnly(benchmark::State& state) {
    const Traces& t = traces();
    for (auto _ : state) {
        auto events = storage::read_trace_events(t.data_dir, t.refs, {});
        // events goes out of scope in each iteration, so freeing the events is timed along with
        // reading them.
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}
// The floor: the same files through the same 8 KiB reads, lines only counted.
void BM_ReadAndSplitLines(benchmark::State& state) {
    const Traces& t = traces();
    for (auto _ : state) {
        std::size_t lines = 0;
        char buffer[8192];
        for (const auto& ref : t.refs) {
            const int fd = ::open(storage::trace_path(t.data_dir, ref).c_str(), O_RDONLY | O_CLOEXEC);
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                // The length passed to memchr is what is left of this read. After a newline in the
                // last byte, at equals buffer + n, the length is 0 and the search ends. A line
                // that spans two reads is counted once, where its newline is.
                for (const char* at = buffer; (at = static_cast<const char*>(std::memchr(at, '\n', buffer + n - at)));
                     ++at) {
                    ++lines;
                }
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}

// The floor: the same files read whole, every line parsed by nlohmann's own parser.
void BM_ReadAndParseLines(benchmark::State& state) {
    const Traces& t = traces();
    for (auto _ : state) {
        std::size_t events = 0;
        for (const auto& ref : t.refs) {
            std::ifstream in(storage::trace_path(t.data_dir, ref), std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                // parse throws on a malformed line, so a broken file cannot pass as a fast one.
                benchmark::DoNotOptimize(nlohmann::json::parse(line));
                ++events;
            }
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}

// The "min" row is computed over the repetitions, so it tells something only when the benchmark is
// run with several of them.
BENCHMARK(BM_TraceReadOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_TraceReadback)->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadAndSplitLines)->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ReadAndParseLines)->Unit(benchmark::kMillisecond)->MinTime(3.0)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
