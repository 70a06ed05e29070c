// The workspace database on a generated workspace of 1,000 tasks with 200
// (and 2,000) events each: the first delta save, an identical delta save, a
// delta save that adds one event, summary and full loads. BM_ParseAndSerialize
// is the yardstick for the identical save (an unchanged workspace writes
// nothing, so it should cost little more than reading the JSON once).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/json.hpp"
#include "storage/workspace_load.hpp"
#include "storage/workspace_open.hpp"
#include "storage/workspace_save.hpp"

namespace {

// On a shared machine the fastest repetition is the steadiest figure.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

using veltrane::core::Json;
namespace storage = veltrane::storage;

constexpr int kTasks = 1000;

// The caller supplies the id because it must be unique across the workspace: make_task builds ids
// like ev-7-12, while the add-one-event case uses new-12. Everything else follows from task and
// index, so equal arguments give equal events. Index 59, for example, lands in run-1, belongs to
// member-2 and is "completed", as is every tenth event. The quotes and the tab make the JSON
// writer and parser handle escapes.
Json make_event(int task, int index, const std::string& id) {
    return {{"id", id},
            {"taskId", "task-" + std::to_string(task)},
            {"runId", "run-" + std::to_string(index / 50)},
            {"memberId", "member-" + std::to_string(index % 3)},
            {"timestamp", "2026-03-01T09:05:07.042Z"},
            {"kind", index % 10 == 9 ? "completed" : "stdout"},
            {"text", "line " + std::to_string(index) + " of the agent's output, with \"quotes\" and a tab\t" +
                         std::string(80, 'x')}};
}

// Zero events is a valid request and leaves "events" an empty array, which the add-one-event case
// relies on for its delta.
Json make_task(int task, int events_per_task) {
    Json events = Json::array();
    for (int e = 0; e < events_per_task; ++e) {
        events.push_back(make_event(task, e, "ev-" + std::to_string(task) + "-" + std::to_string(e)));
    }
    return {{"id", "task-" + std::to_string(task)},
            {"title", "Task number " + std::to_string(task)},
            {"messages", Json::array({{{"role", "user"}, {"text", "Please do task " + std::to_string(task)}}})},
            {"runs", Json::array({{{"id", "run-0"}, {"members", {"member-0", "member-1", "member-2"}}}})},
            {"events", std::move(events)}};
}

// The result depends on the argument alone, so two calls with 200 build equal documents of 200,000
// events. The identical-save case needs this, since its stored copy and the copy it saves are
// generated separately.
Json make_workspace(int events_per_task) {
    Json tasks = Json::array();
    for (int t = 0; t < kTasks; ++t) tasks.push_back(make_task(t, events_per_task));
    return {{"goals", Json::array({{{"id", "goal-1"}, {"title", "Ship it"}}})},
            {"settings", {{"theme", "dark"}, {"language", "en"}}},
            {"tasks", std::move(tasks)}};
}

// Nothing in the benchmarks catches this exception, so a failed save ends the program instead of
// being timed as a quick success.
void check(const std::expected<void, std::string>& result) {
    if (!result) throw std::runtime_error(result.error());
}

// Owns one uniquely named temporary directory for the run's databases and deletes it with
// everything inside on destruction.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-storage-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and pattern then holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(root_); }
    // Reusing a name wipes what was there, so a database opened under that name has to be closed
    // first.
    std::filesystem::path fresh_dir(const std::string& name) {
        const auto dir = root_ / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::filesystem::path root_;
};

// Created on the first call, so a run whose cases need no database makes no directory.
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

std::unique_ptr<storage::WorkspaceDatabase> open_in(const std::filesystem::path& dir) {
    auto opened = storage::open_workspace_storage(dir);
    if (!opened) throw std::runtime_error(opened.error());
    // The pointer lives inside the expected object, so returning it takes an explicit move; a
    // unique_ptr cannot be copied.
    return std::move(*opened);
}

// One stored workspace per history length, built once and shared by the cases.
storage::WorkspaceDatabase& stored_workspace(int events_per_task) {
    static std::map<int, std::unique_ptr<storage::WorkspaceDatabase>> databases;
    // A first request for a length inserts a null pointer, which the test below takes as "not
    // built yet".
    auto& database = databases[events_per_task];
    if (!database) {
        database = open_in(scratch().fresh_dir("stored-" + std::to_string(events_per_task)));
        check(storage::save_snapshot_transaction(database->handle(), make_workspace(events_per_task),
                                                 storage::SaveMode::delta));
    }
    return *database;
}

const Json& workspace_200() {
    static const Json workspace = make_workspace(200);
    return workspace;
}

void BM_FirstDeltaSave(benchmark::State& state) {
    const Json& workspace = workspace_200();
    for (auto _ : state) {
        // Creating the directory and opening the database stay off the clock. The database goes
        // out of scope at the end of each pass, before the next one empties the same directory.
        state.PauseTiming();
        auto database = open_in(scratch().fresh_dir("first"));
        state.ResumeTiming();
        check(storage::save_snapshot_transaction(database->handle(), workspace, storage::SaveMode::delta));
    }
}

void BM_IdenticalDeltaSave(benchmark::State& state) {
    const Json& workspace = workspace_200();
    // Fetched ahead of the loop, so building and first storing the workspace is not timed.
    sqlite3* db = stored_workspace(200).handle();
    for (auto _ : state) check(storage::save_snapshot_transaction(db, workspace, storage::SaveMode::delta));
}

void BM_ParseAndSerialize(benchmark::State& state) {
    const std::string text = veltrane::core::write_json_compact(workspace_200());
    for (auto _ : state) {
        auto parsed = veltrane::core::parse_json(text);
        benchmark::DoNotOptimize(veltrane::core::write_json_compact(*parsed));
    }
    // Counts the text once per pass, although each pass both parses it and writes it out again.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Pages read from and written to the file per iteration, to tell engine
// work apart from time spent in the file system.
class PageCounters {
public:
    // The final argument 1 resets both counters, so pages touched while the workspace was first
    // stored are left out. The handle is borrowed and must outlive this object.
    explicit PageCounters(sqlite3* db) : db_(db) {
        int ignored = 0;
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &ignored, &ignored, 1);
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_WRITE, &ignored, &ignored, 1);
    }
    void report(benchmark::State& state) {
        int misses = 0, writes = 0, ignored = 0;
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &misses, &ignored, 0);
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_WRITE, &writes, &ignored, 0);
        // kAvgIterations divides by the iteration count: 300 misses over 100 iterations show as 3.
        state.counters["pages_read"] = benchmark::Counter(misses, benchmark::Counter::kAvgIterations);
        state.counters["pages_written"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
    }

private:
    sqlite3* db_;
};

// The page's delta after one new event: every task, only one with an event.
void BM_DeltaSaveAddOneEvent(benchmark::State& state) {
    const int events_per_task = static_cast<int>(state.range(0));
    // This database is shared, so events saved here remain for the load cases that run later on
    // the same history length.
    sqlite3* db = stored_workspace(events_per_task).handle();
    Json delta = make_workspace(0);
    int added = 0;
    PageCounters pages(db);
    for (auto _ : state) {
        state.PauseTiming();
        // Spreads the events over the tasks in turn: added = 1001 picks task 1 with id new-1001.
        const int task = added % kTasks;
        // Drops the previous pass's event, so each delta carries exactly one.
        for (auto& t : delta["tasks"]) t["events"] = Json::array();
        delta["tasks"][task]["events"].push_back(make_event(task, 0, "new-" + std::to_string(added++)));
        state.ResumeTiming();
        check(storage::save_snapshot_transaction(db, delta, storage::SaveMode::delta));
    }
    pages.report(state);
}

void BM_SummaryLoad(benchmark::State& state) {
    sqlite3* db = stored_workspace(static_cast<int>(state.range(0))).handle();
    for (auto _ : state) benchmark::DoNotOptimize(storage::load_workspace_snapshot(db, storage::LoadMode::summary));
}

void BM_FullLoad(benchmark::State& state) {
    sqlite3* db = stored_workspace(200).handle();
    for (auto _ : state) benchmark::DoNotOptimize(storage::load_workspace_snapshot(db, storage::LoadMode::full));
}

// The count is fixed at three because each pass stores all 200,000 events in a new database. The
// "min" statistic is computed across repetitions, so it shows up only when more than one is
// requested.
BENCHMARK(BM_FirstDeltaSave)->Unit(benchmark::kMillisecond)->Iterations(3)->ComputeStatistics("min", fastest);
BENCHMARK(BM_IdenticalDeltaSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ParseAndSerialize)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
// Each Arg registers its own case and reaches the function as range(0), here the events per task.
BENCHMARK(BM_DeltaSaveAddOneEvent)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SummaryLoad)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
