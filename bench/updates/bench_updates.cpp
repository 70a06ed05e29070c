// Application updates against their floors:
//   - an update check against the local HTTPS release host, against the
//     curl tool fetching the same manifest from it;
//   - ten 4 MiB release-list pages through the strict typed reader, against
//     nlohmann's plain parse of the same bytes.
// The server is the update tests' own (tests/updates/update_server.py) with
// a certificate authority made for the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.hpp"
#include "core/json.hpp"
#include "updates/check_app_update.hpp"
#include "updates/github_releases.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using veltrane::core::Json;
namespace updates = veltrane::updates;

const fs::path kTests = VELTRANE_TEST_DIR;

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The local release host, started once for the whole run.
struct ReleaseHost {
    ReleaseHost() {
        dir = veltrane::bench::prepare_bench_dir("bench-updates", {"host"}) / "host";
        fs::create_directories(dir);
        run({"bash", (kTests / "updates" / "make_test_ca.sh").string(), dir.string()});
        const Json manifest = {{"version", "0.7.2"},
                               {"platforms",
                                {{"linux-x86_64",
                                  {{"url", "https://release.veltrane.test/v0.7.2/Veltrane_0.7.2_linux-x86_64.tar.gz"},
                                   {"signature", "c2ln"}}}}}};
        write_text(dir / "routes.json",
                   Json{{"release.veltrane.test/latest.json", {{"status", 200}, {"body", manifest.dump()}}}}.dump());
        std::vector<std::string> args = {"python3", (kTests / "updates" / "update_server.py").string(),
                                         "--cert", (dir / "server.pem").string(), "--key", (dir / "server.key").string(),
                                         "--routes", (dir / "routes.json").string(), "--log", "/dev/null",
                                         "--port-file", (dir / "port").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ);
        while (!fs::exists(dir / "port")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(dir / "port") >> port;
    }
    ~ReleaseHost() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::string connect_to() const { return "release.veltrane.test:443:127.0.0.1:" + std::to_string(port); }

    fs::path dir;
    pid_t pid = -1;
    int port = 0;
};

ReleaseHost& host() {
    static ReleaseHost started;
    return started;
}

void BM_UpdateCheck(benchmark::State& state) {
    updates::UpdaterSettings settings;
    settings.current_version = "0.7.2";
    settings.pubkey = "a2V5";
    settings.hosts = {"release.veltrane.test", "api.veltrane.test", "web.veltrane.test",
                      {"objects.veltrane.test", "assets.veltrane.test"}, "veltrane-dev/veltrane"};
    settings.network = {(host().dir / "ca.pem").string(), {host().connect_to()}};
    updates::AppUpdates state_of_updates;
    for (auto _ : state) {
        auto answer = updates::check_app_update(settings, state_of_updates, [](std::string_view) {});
        if (!answer) state.SkipWithError(answer.error().c_str());
        benchmark::DoNotOptimize(answer);
    }
}

void BM_CurlToolFetch(benchmark::State& state) {
    const std::string ca = (host().dir / "ca.pem").string();
    for (auto _ : state) {
        if (run({"curl", "-sf", "-o", "/dev/null", "--cacert", ca, "--connect-to", host().connect_to(),
                 "https://release.veltrane.test/latest.json"}) != 0) {
            state.SkipWithError("curl failed");
        }
    }
}

// Ten pages of 100 releases, each padded to 4 MiB by its release notes.
const std::vector<std::string>& release_pages() {
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> made;
        for (int page = 0; page < 10; ++page) {
            Json releases = Json::array();
            for (int i = 0; i < 100; ++i) {
                const std::string tag = "v0." + std::to_string(page) + "." + std::to_string(i);
                const std::string base = "https://github.com/veltrane-dev/veltrane/releases/download/" + tag + "/";
                releases.push_back({{"tag_name", tag},
                                    {"draft", false},
                                    {"html_url", "https://github.com/veltrane-dev/veltrane/releases/tag/" + tag},
                                    {"published_at", "2026-01-01T00:00:00Z"},
                                    {"body", std::string(41000, 'n')},
                                    {"author", {{"login", "release-bot"}, {"id", 7}}},
                                    {"assets",
                                     {{{"name", "latest.json"}, {"browser_download_url", base + "latest.json"},
                                       {"state", "uploaded"}, {"size", 800}}}}});
            }
            std::string text = releases.dump();
            text.resize(updates::kReleasePageLimit, ' ');
            made.push_back(std::move(text));
        }
        return made;
    }();
    return pages;
}

void BM_ReleasePagesTypedReader(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& page : release_pages()) {
            auto read = updates::read_release_page(page);
            if (!read) state.SkipWithError(read.error().c_str());
            benchmark::DoNotOptimize(read);
        }
    }
}

void BM_ReleasePagesPlainParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& page : release_pages()) benchmark::DoNotOptimize(Json::parse(page));
    }
}

}  // namespace

BENCHMARK(BM_UpdateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlToolFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleasePagesTypedReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleasePagesPlainParse)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
