// The strict reader and the compact writer against plain nlohmann parse and
// dump on the same generated workspace-like document (~20 MB: 1,000 tasks
// with events). Reports MB/s per case; compare the pairs for the ratio.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/ids.hpp"
#include "core/json.hpp"

namespace {

using veltrane::core::Json;

// The text is built on the first call and then shared by all four cases. The fixed seed repeats
// the same text lengths and numbers in each run, while the event ids come fresh from new_uuid_v4.
const std::string& workspace_text() {
    static const std::string text = [] {
        std::mt19937 random(7);
        Json tasks = Json::array();
        for (int t = 0; t < 1000; ++t) {
            Json events = Json::array();
            for (int e = 0; e < 40; ++e) {
                // A braced list of string-keyed pairs becomes a JSON object. With e = 25 the event
                // belongs to run-2 and member-1. Its text is 300 to 499 plain characters, then a
                // newline, a tab and quotes, which need escaping, and a two-byte UTF-8 letter.
                events.push_back({{"id", veltrane::core::new_uuid_v4()},
                                  {"taskId", "task-" + std::to_string(t)},
                                  {"runId", "run-" + std::to_string(e / 10)},
                                  {"memberId", "member-" + std::to_string(e % 3)},
                                  {"timestamp", "2026-03-01T09:05:07.042Z"},
                                  {"kind", "stdout"},
                                  {"text", std::string(300 + random() % 200, 'x') + "\n\t\"quoted\" \xC3\xA9"},
                                  {"exitCode", static_cast<int>(random() % 3)}});
            }
            // A draw of 437 gives a progress of 43.7, so the document holds fractions as well as
            // integers.
            tasks.push_back({{"id", "task-" + std::to_string(t)},
                             {"title", "Task number " + std::to_string(t)},
                             {"progress", (random() % 1000) / 10.0},
                             {"events", std::move(events)},
                             {"runs", Json::array({{{"id", "run-0"}, {"members", {"a", "b", "c"}}}})}});
        }
        Json workspace = {{"goals", Json::array()}, {"settings", {{"theme", "dark"}}}, {"tasks", std::move(tasks)}};
        return veltrane::core::write_json_compact(workspace);
    }();
    return text;
}

void report(benchmark::State& state) {
    // The writers are also credited with the length of the source text, not with that of their own
    // output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(workspace_text().size()));
}

void BM_StrictReader(benchmark::State& state) {
    // Fetched before the loop so that generating the document is not timed.
    const std::string& text = workspace_text();
    for (auto _ : state) benchmark::DoNotOptimize(veltrane::core::parse_json(text));
    report(state);
}

void BM_PlainParse(benchmark::State& state) {
    const std::string& text = workspace_text();
    // The parsed tree is a temporary, so freeing it is part of the time.
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    report(state);
}

void BM_CompactWriter(benchmark::State& state) {
    // Both writers start from a tree built by the plain parser, outside the timed loop.
    const Json value = Json::parse(workspace_text());
    for (auto _ : state) benchmark::DoNotOptimize(veltrane::core::write_json_compact(value));
    report(state);
}

void BM_PlainDump(benchmark::State& state) {
    const Json value = Json::parse(workspace_text());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
    report(state);
}

BENCHMARK(BM_StrictReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
