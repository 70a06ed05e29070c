// The workspace search against `find` over the same trees, in one run:
//   - an empty-query search of a tree of exactly 30,000 entries (every entry
//     examined, collected and ranked) against `find` listing that tree;
//   - a search of a 1,000,000-entry tree, which the 30,000-entry cap and the
//     500 ms budget bound, against `find` over the whole tree;
//   - ranking 30,000 collected entries alone (offered one by one, the best
//     60 kept).
// The trees are made once under $VELTRANE_BENCH_DIR (default ./search-bench)
// and kept for later runs; the first run of the large one takes a while.
// Each side walks its tree once before it is timed, so both are measured
// with warm caches (a large tree evicts a small one's directory entries).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_dir.hpp"
#include "media/workspace_search.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace veltrane;

// `folders` folders of `files_each` empty files: folders * (files_each + 1) entries.
fs::path tree(const char* name, int folders, int files_each) {
    static const fs::path dir = bench::prepare_bench_dir("search-bench", {});
    const fs::path root = dir / name;
    const fs::path done = dir / (std::string(name) + ".done");
    if (fs::exists(done)) return root;
    fs::remove_all(root);
    for (int folder = 0; folder < folders; ++folder) {
        const fs::path path = root / ("dir" + std::to_string(folder));
        fs::create_directories(path);
        for (int file = 0; file < files_each; ++file) {
            const int fd = ::open((path / ("file" + std::to_string(file) + ".txt")).c_str(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) std::abort();
            ::close(fd);
        }
    }
    ::close(::open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return root;
}

const fs::path& tree_30k() {
    static const fs::path root = tree("tree-30k", 300, 99);
    return root;
}

const fs::path& tree_1m() {
    static const fs::path root = tree("tree-1m", 1000, 999);
    return root;
}

void run_find(const fs::path& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = root.string();
    char program[] = "find";
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Every entry matches the empty query, so each answer holds 60 and is truncated.
void search(benchmark::State& state, const fs::path& root) {
    run_find(root);  // the same warm caches as find's own measurement
    for (auto _ : state) {
        auto result = media::search_workspace_blocking({root.string()}, "");
        if (!result || result->entries.size() != media::kMaxSearchResults) std::abort();
        benchmark::DoNotOptimize(result);
    }
}

void BM_SearchEmptyQuery30k(benchmark::State& state) {
    // 30,000 entries exactly: the walk examines and collects all of them.
    search(state, tree_30k());
}
BENCHMARK(BM_SearchEmptyQuery30k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Find30k(benchmark::State& state) {
    run_find(tree_30k());
    for (auto _ : state) run_find(tree_30k());
}
BENCHMARK(BM_Find30k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchEmptyQuery1M(benchmark::State& state) { search(state, tree_1m()); }
BENCHMARK(BM_SearchEmptyQuery1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Find1M(benchmark::State& state) {
    run_find(tree_1m());
    for (auto _ : state) run_find(tree_1m());
}
BENCHMARK(BM_Find1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Rank30k(benchmark::State& state) {
    std::vector<media::FoundEntry> found;
    const std::string root = "/work/project";
    for (int i = 0; i < 30'000; ++i) {
        const std::string name = "file" + std::to_string(i * 7919 % 30'000) + ".txt";
        media::FoundEntry one{media::make_sort_key("", name, media::EntryKind::file), root.size(), 0};
        one.key.path = root + "/dir" + std::to_string(i % 300) + "/" + name;
        one.name_offset = one.key.path.size() - name.size();
        found.push_back(std::move(one));
    }
    // As the search does it: an entry that cannot be kept is not offered whole.
    for (auto _ : state) {
        media::FirstInOrder best(media::kMaxSearchResults);
        for (const media::FoundEntry& one : found) {
            if (best.could_keep(one.key)) {
                best.offer(one);
            } else {
                best.count_unkept();
            }
        }
        benchmark::DoNotOptimize(best.take());
    }
}
BENCHMARK(BM_Rank30k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
