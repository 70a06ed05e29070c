// Costs of finding and starting agent tools: the search path, resolving a
// bare name, starting and reaping a child, one version probe against a bare
// spawn of the same tool (its floor), and reading a child's output line by
// line. Model discovery: a whole scan of a home with six instant fake tools
// (the Pi and TraeX model listings included) against spawning the same six
// directly, a 2 MiB model listing against cat of the same file into a pipe
// read to the end, reading a 2 MiB Codex catalog
// against reading its bytes, a 2 MiB settings.yaml against libyaml's bare
// event loop, and how soon 2 MiB of nesting is refused.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <yaml.h>

#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"
#include "core/unique_fd.hpp"
#include "discovery/codex_models.hpp"
#include "discovery/config_file.hpp"
#include "discovery/dsh_models.hpp"
#include "discovery/model_listing.hpp"
#include "discovery/probe.hpp"
#include "discovery/scan.hpp"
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

// posix_spawn of `argv` with its output on a pipe, the output read to the
// end with blocking reads, then waitpid: the floor of a child's run here.
// Nothing when the start or the wait failed.
std::optional<std::string> bare_spawn_read_and_wait(char* const argv[]) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (error != 0 || ::waitpid(pid, &status, 0) != pid) return std::nullopt;
    return text;
}

// The probe's floor: the same tool spawned bare.
void BM_BareSpawnReadAndWait(benchmark::State& state) {
    std::string tool = (bench_home() / ".local/bin/bench-tool").string();
    std::string flag = "--version";
    char* argv[] = {tool.data(), flag.data(), nullptr};
    for (auto _ : state) {
        if (!bare_spawn_read_and_wait(argv)) state.SkipWithError("spawn failed");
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
            for (int i = 0; i < 10; ++i) {
                if (!core::write_all(fd, block, core::WaitLimit::after(std::chrono::seconds(10)))) break;
            }
            ::close(fd);
        });
        core::LineReader reader{core::UniqueFd(ends[0])};
        std::size_t lines = 0;
        while (reader.next(4 << 20, core::WaitLimit::after(std::chrono::seconds(10))).status ==
               core::LineReader::Status::line) {
            ++lines;
        }
        writer.join();
        // A write that failed would make the figure a lie about fewer bytes.
        if (lines != 10000) state.SkipWithError("the writer could not write every line");
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()) * 10);
}
BENCHMARK(BM_LineReaderThroughput)->Unit(benchmark::kMillisecond);


// A home with Codex and Claude Code files, and a directory with the six known
// tools as instant scripts; the scan's environment points at both. Pi and
// TraeX answer their model listings with one model each.
const fs::path& scan_home() {
    static const fs::path home = [] {
        const fs::path dir = bench_home() / "scan";
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "codex");
        fs::create_directories(dir / "claude");
        fs::create_directories(dir / "traex");
        fs::create_directories(dir / "pi");
        const std::map<std::string_view, std::string> listings = {
            {"pi", "printf 'provider model context max-out thinking images\\nacme fast 128K 8K no no\\n'"},
            {"traex", "echo '[{\"name\":\"fast\",\"provider\":\"trae\"}]'"},
        };
        for (const auto& row : discovery::kKnownRuntimes) {
            const fs::path tool = dir / "bin" / std::string(row.executable);
            std::ofstream script(tool);
            script << "#!/bin/sh\n";
            if (const auto listing = listings.find(row.executable); listing != listings.end()) {
                script << "if [ \"$1\" != --version ]; then " << listing->second << "; exit 0; fi\n";
            }
            script << "echo '" << row.executable << " 1.0.0'\n";
            script.close();
            fs::permissions(tool, fs::perms::owner_all);
        }
        std::ofstream(dir / "codex" / "config.toml")
            << "model = \"gpt-5\"\nprofile = \"work\"\nmodel_catalog_json = \"catalog.json\"\n"
               "[profiles.work]\nmodel = \"o3\"\n";
        std::ofstream(dir / "codex" / "catalog.json")
            << R"({"models":[{"slug":"gpt-5","display_name":"GPT-5","supported_reasoning_levels":[{"effort":"low"}]}]})";
        std::ofstream(dir / "claude" / "settings.json") << R"({"model":"sonnet","env":{"ANTHROPIC_MODEL":"opus"}})";
        ::setenv("CODEX_HOME", (dir / "codex").c_str(), 1);
        ::setenv("CLAUDE_CONFIG_DIR", (dir / "claude").c_str(), 1);
        ::setenv("TRAE_HOME", (dir / "traex").c_str(), 1);
        ::setenv("PI_CODING_AGENT_DIR", (dir / "pi").c_str(), 1);
        ::setenv("PATH", (dir / "bin").c_str(), 1);
        return dir;
    }();
    return home;
}

void BM_ScanFixtureHome(benchmark::State& state) {
    scan_home();
    for (auto _ : state) {
        const discovery::DiscoveryReport report = discovery::scan_local_environment();
        // Both listings ran and were understood.
        if (report.runtimes[2].models.size() != 1 || report.runtimes[5].models.size() != 1) {
            state.SkipWithError("a listing gave no model");
        }
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_ScanFixtureHome)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan's floor: the same six tools spawned at once with --version, their
// output read to the end, all six waited for.
void BM_SpawnSixFakesDirectly(benchmark::State& state) {
    const fs::path bin = scan_home() / "bin";
    std::string flag = "--version";
    for (auto _ : state) {
        std::array<pid_t, discovery::kKnownRuntimes.size()> pids{};
        std::array<int, discovery::kKnownRuntimes.size()> outputs{};
        for (std::size_t i = 0; i < pids.size(); ++i) {
            std::string tool = (bin / std::string(discovery::kKnownRuntimes[i].executable)).string();
            char* argv[] = {tool.data(), flag.data(), nullptr};
            int out[2];
            if (::pipe2(out, O_CLOEXEC) != 0) state.SkipWithError("pipe failed");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            if (posix_spawn(&pids[i], tool.c_str(), &actions, nullptr, argv, environ) != 0) {
                state.SkipWithError("spawn failed");
            }
            posix_spawn_file_actions_destroy(&actions);
            ::close(out[1]);
            outputs[i] = out[0];
        }
        for (std::size_t i = 0; i < pids.size(); ++i) {
            char buffer[4096];
            while (::read(outputs[i], buffer, sizeof buffer) > 0) {
            }
            ::close(outputs[i]);
            int status = 0;
            ::waitpid(pids[i], &status, 0);
        }
    }
}
BENCHMARK(BM_SpawnSixFakesDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2 MiB listing (exactly the limit) written at once by a fast writer.
const fs::path& listing_file() {
    static const fs::path path = [] {
        const fs::path file = bench_home() / "listing.txt";
        std::string text;
        for (int i = 0; text.size() < discovery::kMaxConfigBytes; ++i) {
            text += "provider-" + std::to_string(i % 50) + " model-" + std::to_string(i) + " 128K 8K yes no\n";
        }
        text.resize(discovery::kMaxConfigBytes);
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

void BM_ModelListingTwoMiB(benchmark::State& state) {
    core::SpawnOptions command;
    command.program = "/bin/cat";
    command.args = {listing_file().string()};
    command.stderr_mode = core::Stdio::null_device;
    for (auto _ : state) {
        const auto output = discovery::run_model_listing(command);
        if (!output || output->size() != discovery::kMaxConfigBytes) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(discovery::kMaxConfigBytes));
}
BENCHMARK(BM_ModelListingTwoMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: cat of the same file spawned bare.
void BM_CatIntoPipe(benchmark::State& state) {
    std::string program = "/bin/cat";
    std::string file = listing_file().string();
    char* argv[] = {program.data(), file.data(), nullptr};
    for (auto _ : state) {
        const auto text = bare_spawn_read_and_wait(argv);
        if (!text || text->size() != discovery::kMaxConfigBytes) state.SkipWithError("cat failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(discovery::kMaxConfigBytes));
}
BENCHMARK(BM_CatIntoPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// Files of about 2 MiB (under the limit) made once.
const fs::path& large_file(const std::string& name, const std::string& content) {
    static std::map<std::string, fs::path> made;
    auto [entry, fresh] = made.try_emplace(name, bench_home() / name);
    if (fresh) {
        fs::create_directories(entry->second.parent_path());
        std::ofstream(entry->second, std::ios::binary) << content;
    }
    return entry->second;
}

const fs::path& large_catalog() {
    std::string text = R"({"models":[)";
    for (int i = 0; text.size() < discovery::kMaxConfigBytes - 300; ++i) {
        text += (i ? "," : "") + std::string(R"({"slug":"model-)") + std::to_string(i) +
                R"(","display_name":"Model )" + std::to_string(i) +
                R"(","visibility":"list","supported_reasoning_levels":[{"effort":"low"},{"effort":"high"}],)"
                R"("description":"A model of the benchmark catalog with a description of some length."})";
    }
    return large_file("catalog.json", text + "]}");
}

void BM_ReadCodexCatalog(benchmark::State& state) {
    const std::string path = large_catalog().string();
    for (auto _ : state) {
        discovery::DiscoveredRuntime runtime;
        discovery::read_codex_catalog(path, "local_model_catalog", runtime);
        if (runtime.models.size() != 256) state.SkipWithError("catalog not read");
        benchmark::DoNotOptimize(runtime);
    }
}
BENCHMARK(BM_ReadCodexCatalog)->Unit(benchmark::kMillisecond);

// Its floor: the same bytes read raw.
void BM_ReadCatalogBytesRaw(benchmark::State& state) {
    const std::string path = large_catalog().string();
    for (auto _ : state) {
        core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        auto bytes = core::read_all(file.get());
        if (!bytes) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadCatalogBytesRaw)->Unit(benchmark::kMillisecond);

// A second floor: the same bytes read and parsed by the JSON library alone,
// without the project's reader rules or the catalog's.
void BM_ReadAndPlainParseCatalog(benchmark::State& state) {
    const std::string path = large_catalog().string();
    for (auto _ : state) {
        core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        auto bytes = core::read_all(file.get());
        if (!bytes) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(core::Json::parse(*bytes));
    }
}
BENCHMARK(BM_ReadAndPlainParseCatalog)->Unit(benchmark::kMillisecond);

// 2 MiB of nesting in each reader, refused: must take milliseconds, not minutes.
std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

void refuse_nested(benchmark::State& state, const std::string& name, const std::string& content, bool codex_config) {
    const fs::path path = large_file(name, content);
    for (auto _ : state) {
        discovery::DiscoveredRuntime runtime;
        if (codex_config) {
            discovery::discover_codex_models(runtime, path.parent_path().string());
        } else {
            discovery::read_codex_catalog(path.string(), "local_model_catalog", runtime);
        }
        if (runtime.warnings.empty() || runtime.warnings.front().find("_invalid") == std::string::npos) {
            state.SkipWithError("not refused");
        }
    }
}

void BM_RefuseNestedJson(benchmark::State& state) {
    refuse_nested(state, "nested.json", "{\"models\":" + repeated("[", discovery::kMaxConfigBytes - 20), false);
}
BENCHMARK(BM_RefuseNestedJson)->Unit(benchmark::kMillisecond);

void BM_RefuseNestedTomlArrays(benchmark::State& state) {
    refuse_nested(state, "nested-toml/config.toml", "a = " + repeated("[", discovery::kMaxConfigBytes - 10), true);
}
BENCHMARK(BM_RefuseNestedTomlArrays)->Unit(benchmark::kMillisecond);

// A valid settings.yaml of about 2 MiB: many providers with many models.
const fs::path& large_settings_yaml() {
    std::string text = "agent-default-model:\n  model: model-0\nllm-pi-ai:\n  providers:\n";
    for (int p = 0; text.size() < discovery::kMaxConfigBytes - 4096; ++p) {
        text += "    provider-" + std::to_string(p) + ":\n      models:\n";
        for (int m = 0; m < 40; ++m) {
            text += "        - id: model-" + std::to_string(p * 40 + m) + "\n          name: \"Model " +
                    std::to_string(m) + "\"  # of provider " + std::to_string(p) + "\n";
        }
    }
    return large_file("dsh/settings.yaml", text);
}

void BM_ReadDshSettings(benchmark::State& state) {
    const std::string home = large_settings_yaml().parent_path().string();
    for (auto _ : state) {
        discovery::DiscoveredRuntime runtime;
        discovery::discover_dsh_models(runtime, home);
        if (runtime.models.size() != 256) state.SkipWithError("settings not read");
        benchmark::DoNotOptimize(runtime);
    }
}
BENCHMARK(BM_ReadDshSettings)->Unit(benchmark::kMillisecond);

// Its floor: libyaml's bare event loop over the same bytes.
void BM_BareYamlEventLoop(benchmark::State& state) {
    const std::string path = large_settings_yaml().string();
    for (auto _ : state) {
        core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const auto bytes = core::read_all(file.get());
        if (!bytes) state.SkipWithError("read failed");
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
        std::size_t events = 0;
        for (bool more = true; more;) {
            yaml_event_t event;
            if (yaml_parser_parse(&parser, &event) == 0) state.SkipWithError("parse failed");
            more = event.type != YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
            ++events;
        }
        yaml_parser_delete(&parser);
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_BareYamlEventLoop)->Unit(benchmark::kMillisecond);

void BM_RefuseNestedYaml(benchmark::State& state) {
    const fs::path path =
        large_file("nested-yaml/settings.yaml", "a: " + repeated("[", discovery::kMaxConfigBytes - 10));
    for (auto _ : state) {
        discovery::DiscoveredRuntime runtime;
        discovery::discover_dsh_models(runtime, path.parent_path().string());
        if (runtime.warnings.empty() || !runtime.warnings.front().starts_with("yaml_model_config_invalid")) {
            state.SkipWithError("not refused");
        }
    }
}
BENCHMARK(BM_RefuseNestedYaml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
