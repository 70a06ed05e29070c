// Start-up of the window application against a baseline of the same
// toolkit (baseline_window.cpp: one GTK window with a web view on a blank
// document). For each start of each program:
//   - the time from just before the process is spawned to the page's first
//     rendered frame (both programs report it the same way, first_render.hpp);
//     for the application that is the frame in which its page has rendered
//     into its root element;
//   - after 5 s of idling, the peak resident memory (VmHWM) of the process
//     alone and summed over the process and its children (the web view's
//     web and network processes), and the resident memory (VmRSS) summed
//     over them then, and of the web process alone.
// The application starts twice over: on an empty data directory (its setup
// page) and on a workspace of one task with a reply (the workbench, with
// what it prepares for replies while the window idles).
// Every repetition starts a fresh process; the repetitions of the two
// programs are interleaved at random so that a change in the machine's load
// falls on both. The medians and the application's ratios to the baseline
// are printed at the end.
//
// Needs a display, and a session bus for the application's single-instance
// registration:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/bench/bench_startup
// $VELTRANE_BENCH_STARTUP_RUNS sets the starts per program (default 7).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench_dir.hpp"
#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"

namespace {

namespace fs = std::filesystem;
namespace core = veltrane::core;
using std::chrono::seconds;

constexpr std::string_view kReportPrefix = "first-render ";
constexpr auto kIdle = seconds(5);

struct Sample {
    double first_render_ms = 0;
    double own_peak_mib = 0;
    double tree_peak_mib = 0;
    double tree_rss_mib = 0;
    double web_rss_mib = 0;
};

bool is_web_process(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.starts_with("WebKitWebProces");
}

// A workspace of one task with a short Markdown reply, open on the workbench.
constexpr std::string_view kSeededWorkspace = R"json({"id":1,"cmd":"save_state","args":{"state":{
"version":2,"goals":[],"agents":[],"activeTaskId":"t1",
"settings":{"runtimes":[],"models":[],"language":"en"},
"onboarding":{"version":1,"completedAt":"2026-01-01T00:00:00.000Z","outcome":"manual","managedRuntimes":[]},
"tasks":[{"id":"t1","title":"Release notes","directory":"/tmp","workingDirectories":["/tmp"],"mode":"solo",
"members":[],"createdAt":"2026-01-01T00:00:00.000Z","runs":[],"events":[],
"messages":[{"id":"u1","role":"user","text":"Write the release notes","createdAt":"2026-01-01T00:00:00.000Z"},
{"id":"a1","role":"assistant","text":"## Release notes

- **Faster** start-up
- Fixed `save` on exit

```sh
make install
```","createdAt":"2026-01-01T00:00:01.000Z"}]}]}}}
)json";

// Stores the workspace into the data directory through veltrane-cmd.
bool seed_workspace(const fs::path& data, std::string& failure) {
    core::SpawnOptions options;
    options.program = VELTRANE_CMD_PATH;
    options.stdin_mode = core::Stdio::pipe;
    options.stdout_mode = core::Stdio::pipe;
    options.stderr_mode = core::Stdio::null_device;
    options.set_env("XDG_DATA_HOME", data.string());
    auto child = core::ChildProcess::spawn(options);
    if (!child) {
        failure = "cannot start veltrane-cmd";
        return false;
    }
    std::string request(kSeededWorkspace);
    std::erase(request, '\n');
    request += '\n';
    auto input = (*child)->take_stdin();
    const bool written = core::write_all(input.get(), request, core::WaitLimit::after(seconds(10))).has_value();
    input.reset();
    core::LineReader answers((*child)->take_stdout());
    auto answer = answers.next(1 << 20, core::WaitLimit::after(seconds(30)));
    (*child)->wait_exit_until(std::chrono::steady_clock::now() + seconds(10));
    (*child)->kill_group_and_reap();
    if (!written || answer.status != core::LineReader::Status::line || answer.line.find("\"ok\"") == std::string::npos) {
        failure = "seeding the workspace failed: " + answer.line;
        return false;
    }
    return true;
}

std::map<std::string, std::vector<Sample>>& samples() {
    static std::map<std::string, std::vector<Sample>> all;
    return all;
}

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A field of /proc/<pid>/status in KiB ("VmHWM:    123456 kB"), 0 when gone.
double status_kib(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtod(line.c_str() + field.size() + 1, nullptr);
        }
    }
    return 0;
}

pid_t parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto after_name = text.rfind(')');  // the command name may hold spaces and parentheses
    if (after_name == std::string::npos) return 0;
    char state = 0;
    int parent = 0;
    return std::sscanf(text.c_str() + after_name + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree{root};
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
            const pid_t pid = std::stoi(name);
            parents[pid] = parent_of(pid);
        }
    }
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) tree.push_back(pid);
        }
    }
    return tree;
}

std::optional<Sample> start_once(const std::string& program, bool seeded, std::string& failure) {
    const fs::path home = veltrane::bench::prepare_bench_dir("startup-bench", {"data", "cache"});
    if (seeded && !seed_workspace(home / "data", failure)) return std::nullopt;
    core::SpawnOptions options;
    options.program = program;
    options.stdout_mode = core::Stdio::null_device;
    options.stderr_mode = core::Stdio::pipe;
    options.set_env("VELTRANE_REPORT_FIRST_RENDER", "1");
    options.set_env("XDG_DATA_HOME", (home / "data").string());
    options.set_env("XDG_CACHE_HOME", (home / "cache").string());

    const long long started = monotonic_ns();
    auto child = core::ChildProcess::spawn(options);
    if (!child) {
        failure = "cannot start " + program;
        return std::nullopt;
    }
    core::LineReader errors((*child)->take_stderr());

    std::optional<Sample> sample;
    for (;;) {
        auto read = errors.next(64 * 1024, core::WaitLimit::after(seconds(60)));
        if (read.status != core::LineReader::Status::line) {
            failure = program + " ended or hung before its first render";
            break;
        }
        if (read.line.starts_with(kReportPrefix)) {
            const long long rendered = std::stoll(read.line.substr(kReportPrefix.size()));
            sample = Sample{static_cast<double>(rendered - started) / 1e6, 0, 0};
            break;
        }
    }
    if (sample) {
        // Idle, still draining what the program writes.
        const auto idle_end = std::chrono::steady_clock::now() + kIdle;
        while (errors.next(64 * 1024, core::WaitLimit::until(idle_end)).status == core::LineReader::Status::line) {
        }
        const pid_t pid = (*child)->pid();
        sample->own_peak_mib = status_kib(pid, "VmHWM") / 1024;
        for (const pid_t member : process_tree(pid)) {
            sample->tree_peak_mib += status_kib(member, "VmHWM") / 1024;
            sample->tree_rss_mib += status_kib(member, "VmRSS") / 1024;
            if (is_web_process(member)) sample->web_rss_mib += status_kib(member, "VmRSS") / 1024;
        }
    }

    (*child)->signal_group(SIGTERM);
    if (!(*child)->wait_exit_until(std::chrono::steady_clock::now() + seconds(10))) {
        (*child)->kill_group_and_reap();
    } else {
        (*child)->reap();
    }
    return sample;
}

void BM_Startup(benchmark::State& state, const std::string& name, const std::string& program, bool seeded) {
    for (auto _ : state) {
        std::string failure;
        auto sample = start_once(program, seeded, failure);
        if (!sample) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(sample->first_render_ms / 1000);
        state.counters["own_peak_MiB"] = sample->own_peak_mib;
        state.counters["tree_peak_MiB"] = sample->tree_peak_mib;
        state.counters["tree_rss_MiB"] = sample->tree_rss_mib;
        samples()[name].push_back(*sample);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double median_of(const std::vector<Sample>& all, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& sample : all) values.push_back(sample.*field);
    return median(values);
}

void print_summary() {
    const auto& all = samples();
    if (!all.contains("baseline")) return;
    struct Figure {
        const char* label;
        double Sample::*field;
        const char* unit;
    };
    const Figure figures[] = {{"first render", &Sample::first_render_ms, "ms"},
                              {"peak RSS, process", &Sample::own_peak_mib, "MiB"},
                              {"peak RSS, with web processes", &Sample::tree_peak_mib, "MiB"},
                              {"RSS after idling, with them", &Sample::tree_rss_mib, "MiB"},
                              {"RSS after idling, web process", &Sample::web_rss_mib, "MiB"}};
    for (const char* name : {"veltrane", "veltrane-workspace"}) {
        if (!all.contains(name)) continue;
        std::printf("\nmedians over %zu starts each            baseline   %-10s ratio\n", all.at(name).size(),
                    std::string(name) == "veltrane" ? "veltrane" : "workspace");
        for (const Figure& figure : figures) {
            const double base = median_of(all.at("baseline"), figure.field);
            const double ours = median_of(all.at(name), figure.field);
            std::printf("%-30s %-4s %10.1f %10.1f %7.2fx\n", figure.label, figure.unit, base, ours,
                        base > 0 ? ours / base : 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* configured = std::getenv("VELTRANE_BENCH_STARTUP_RUNS");
    const int runs = configured != nullptr ? std::max(1, std::atoi(configured)) : 7;
    struct Program {
        std::string name;
        std::string path;
        bool seeded;
    };
    for (const Program& program : {Program{"baseline", STARTUP_BASELINE_PATH, false},
                                   Program{"veltrane", VELTRANE_APP_PATH, false},
                                   Program{"veltrane-workspace", VELTRANE_APP_PATH, true}}) {
        benchmark::RegisterBenchmark(("startup/" + program.name).c_str(), BM_Startup, program.name, program.path,
                                     program.seeded)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(runs)
            ->Unit(benchmark::kMillisecond);
    }
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
