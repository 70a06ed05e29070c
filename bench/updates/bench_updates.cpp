// Application updates against their floors:
//   - an update check against the local HTTPS release host, against the
//     curl tool fetching the same manifest from it;
//   - ten 4 MiB release-list pages through the strict typed reader, against
//     nlohmann's plain parse of the same bytes;
//   - verifying a 100 MB package's signature, against `minisign -Vm` on
//     the same file (which also reads it from the page cache);
//   - downloading (and verifying) that package from the local host,
//     against curl fetching it to /dev/null;
//   - the memory a 200 MB download takes at its peak, above what the
//     process held before it (the counter peak_growth_MiB; the package
//     goes to a file as it arrives, so this stays a few MiB);
//   - unpacking, flushing and swapping in a 200 MB bundle package (the old
//     bundle removed within), against `tar -xzf` of it into a fresh folder.
// The server is the update tests' own (tests/updates/update_server.py) with
// a certificate authority made for the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.hpp"
#include "core/base64.hpp"
#include "core/json.hpp"
#include "core/web/web_url.hpp"
#include "updates/bundle_install.hpp"
#include "updates/check_app_update.hpp"
#include "updates/download_update.hpp"
#include "updates/github_releases.hpp"
#include "updates/minisign.hpp"

// Handed to the spawn calls so that the tools and the server inherit this process's environment,
// PATH included.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using veltrane::core::Json;
namespace updates = veltrane::updates;

// Set by the build; the scripts that make the certificates and serve the releases are found below
// it.
const fs::path kTests = VELTRANE_TEST_DIR;

// Runs a tool with its standard output dropped; its wait status.
int run(std::vector<std::string> args) {
    // argv holds pointers into the strings of args, which is taken by value so that they are
    // writable and stay alive until the child has been spawned. The closing null pointer marks the
    // end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected; a tool's error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A tool that cannot be spawned gives -1. Otherwise the result is the raw wait status, not the
    // exit code: exit code 1 comes back as 256. Callers should only compare it with 0.
    if (started != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that do not compress, made quickly (splitmix64).
std::string noise(std::size_t size, std::uint64_t seed) {
    // Filled in steps of 8 bytes; up to 7 bytes at the end would stay zero when size is not a
    // multiple of 8. The sizes used here (10, 25 and 100 MB) all are. The same seed gives the same
    // bytes, so separate pieces need separate seeds.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        std::memcpy(bytes.data() + i, &z, 8);
    }
    return bytes;
}

// The local release host, started once for the whole run.
struct ReleaseHost {
    // The order matters: the certificates and the route table must exist before the server is
    // started with their paths, and the port is known only once the server has written its port
    // file.
    ReleaseHost() {
        dir = veltrane::bench::prepare_bench_dir("bench-updates", {"host"}) / "host";
        fs::create_directories(dir);
        run({"bash", (kTests / "updates" / "make_test_ca.sh").string(), dir.string()});
        // This first manifest is enough for the update check and the curl fetch of it. Packages
        // later replaces it with one that carries a real signature.
        const Json manifest = {{"version", "0.7.2"},
                               {"platforms",
                                {{"linux-x86_64",
                                  {{"url", "https://release.veltrane.test/v0.7.2/Veltrane_0.7.2_linux-x86_64.tar.gz"},
                                   {"signature", "c2ln"}}}}}};
        // A route is keyed by host and path without the scheme. The manifest is dumped first and
        // stored as a string, since the body is sent as text.
        write_text(dir / "routes.json",
                   Json{{"release.veltrane.test/latest.json", {{"status", 200}, {"body", manifest.dump()}}}}.dump());
        std::vector<std::string> args = {"python3", (kTests / "updates" / "update_server.py").string(),
                                         "--cert", (dir / "server.pem").string(), "--key", (dir / "server.key").string(),
                                         "--routes", (dir / "routes.json").string(), "--log", "/dev/null",
                                         "--port-file", (dir / "port").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Unlike run(), this does not wait for the child: the server keeps running, and pid is
        // kept for the destructor to stop and reap it.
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

// The server starts on the first call, from whichever benchmark comes first, and is killed when
// the program's statics are destroyed.
ReleaseHost& host() {
    static ReleaseHost started;
    return started;
}

void BM_UpdateCheck(benchmark::State& state) {
    updates::UpdaterSettings settings;
    // The same version as in the manifest, so the check measures the fetch and the comparison with
    // no newer version on offer.
    settings.current_version = "0.7.2";
    settings.pubkey = "a2V5";
    settings.hosts = {"release.veltrane.test", "api.veltrane.test", "web.veltrane.test",
                      {"objects.veltrane.test", "assets.veltrane.test"}, "veltrane-dev/veltrane"};
    // The run's own certificate authority and the redirect to the local port; curl gets the same
    // two through --cacert and --connect-to.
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
        // Each iteration starts a new curl process, so its start-up is part of the floor. With -f
        // an HTTP error status gives a non-zero exit and is not timed as a success.
        if (run({"curl", "-sf", "-o", "/dev/null", "--cacert", ca, "--connect-to", host().connect_to(),
                 "https://release.veltrane.test/latest.json"}) != 0) {
            state.SkipWithError("curl failed");
        }
    }
}

// Ten pages of 100 releases, each padded to 4 MiB by its release notes.
const std::vector<std::string>& release_pages() {
    // Made once and used by both page benchmarks, so the typed reader and the plain parser see
    // identical bytes.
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
            // The notes alone take 100 × 41,000 = 4,100,000 bytes and the other fields some tens
            // of thousands more, which stays under 4 MiB (4,194,304). So resize only appends
            // spaces, which JSON allows after the value. Longer notes could pass the limit, and
            // resize would then cut the text and leave it invalid.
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
        // The plain parse builds a full tree of each page, release notes included, and frees it at
        // the end of the statement.
        for (const std::string& page : release_pages()) benchmark::DoNotOptimize(Json::parse(page));
    }
}

// Decimal megabytes, unlike the binary 4 MiB of the release pages.
constexpr std::size_t kMB = 1000 * 1000;
const std::string kPackageUrl = "https://release.veltrane.test/v0.7.2/Veltrane_0.7.2_linux-x86_64.tar.gz";
const std::string kLargePackageRoute = "release.veltrane.test/v0.7.2/large.tar.gz";

// The packages, made once: 100 MB signed with a key made for the run and
// offered by the host's manifest, and a 200 MB .tar.gz of a bundle.
struct Packages {
    // The steps depend on each other: the key pair comes before the signatures, and the signature
    // before the manifest that carries it. The routes are written once both served files are
    // complete.
    Packages() {
        dir = veltrane::bench::prepare_bench_dir("bench-updates", {"packages"}) / "packages";
        fs::create_directories(dir);
        signed_file = dir / "signed.bin";
        // Held in memory for the in-process verification and also written to disk, where the
        // minisign tool and the server read it.
        signed_bytes = noise(100 * kMB, 1);
        write_text(signed_file, signed_bytes);
        public_key = dir / "key.pub";
        const fs::path secret_key = dir / "key.key";
        signature = dir / "signed.bin.minisig";
        // -W makes a key without a password, so that neither this call nor the signing below stops
        // to ask for one; -f overwrites a key left by an earlier run.
        run({"minisign", "-G", "-f", "-W", "-p", public_key.string(), "-s", secret_key.string()});
        // The text after -t becomes the signed comment of the signature. Its version is the one
        // the verification benchmark passes in, so the two have to change together.
        run({"minisign", "-S", "-s", secret_key.string(), "-m", signed_file.string(), "-x", signature.string(), "-t",
             "timestamp:1\tversion:0.7.2"});
        // Both settings hold the base64 of the whole minisign file, comment lines included, not
        // just of the key or signature line.
        pubkey_setting = veltrane::core::base64_encode(read_text(public_key));
        signature_setting = veltrane::core::base64_encode(read_text(signature));
        const Json manifest = {
            {"version", "0.7.2"},
            {"platforms", {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", signature_setting}}}}}};
        // 200 MB written a piece at a time, so that this process never holds it.
        large_file = dir / "large.bin";
        {
            std::ofstream out(large_file, std::ios::binary);
            // 20 pieces of 10 MB. The seeds 1000 to 1019 differ from those of the signed file (1)
            // and the bundle parts (100 to 107).
            for (int piece = 0; piece < 20; ++piece) out << noise(10 * kMB, 1000 + piece);
        }
        const fs::path large_signature = dir / "large.bin.minisig";
        run({"minisign", "-S", "-s", secret_key.string(), "-m", large_file.string(), "-x", large_signature.string(),
             "-t", "timestamp:1\tversion:0.7.2"});
        large_signature_setting = veltrane::core::base64_encode(read_text(large_signature));
        // host() has started the server by now at the latest, so this replaces the routes of a
        // running host. The manifest stays at the same address and the two packages are added,
        // named by file so that their bytes do not go into the JSON. The downloads depend on these
        // routes, so packages() has to be called before them.
        write_text(host().dir / "routes.json",
                   Json{{"release.veltrane.test/latest.json", {{"status", 200}, {"body", manifest.dump()}}},
                        {"release.veltrane.test/v0.7.2/Veltrane_0.7.2_linux-x86_64.tar.gz",
                         {{"status", 200}, {"body_file", signed_file.string()}}},
                        {kLargePackageRoute, {{"status", 200}, {"body_file", large_file.string()}}}}
                       .dump());

        const fs::path source = dir / "source" / "Veltrane";
        fs::create_directories(source / "bin");
        // 8 parts of 25 MB give the 200 MB of the bundle.
        for (int part = 0; part < 8; ++part) {
            write_text(source / "bin" / ("part-" + std::to_string(part)), noise(25 * kMB, 100 + part));
        }
        // The version has to agree with the 0.7.3 that the install benchmark asks for.
        write_text(source / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.3"})");
        bundle_file = dir / "bundle.tar.gz";
        // -C makes the paths in the archive start at Veltrane/ and not at the bench directory. The
        // noise does not compress, so the fastest gzip level loses next to nothing.
        run({"tar", "-C", source.parent_path().string(), "-I", "gzip -1", "-cf", bundle_file.string(), "Veltrane"});
        // The archive is all that is needed from here on; this frees the 200 MB of loose files.
        fs::remove_all(source.parent_path());
        // The installer takes the package as bytes in memory, while the tar tool reads the file.
        bundle_package = read_text(bundle_file);
    }

    fs::path dir, signed_file, public_key, signature, bundle_file, large_file;
    std::string signed_bytes, pubkey_setting, signature_setting, bundle_package, large_signature_setting;
};

// Making the packages takes long, so benchmarks call this before their loops, and the first call
// pays for all of them.
const Packages& packages() {
    static const Packages made;
    return made;
}

void BM_VerifyPackage(benchmark::State& state) {
    // The key is read once, outside the loop, so only the check of the signature over the 100 MB
    // is timed.
    const auto key = updates::read_minisign_public_key(packages().pubkey_setting);
    if (!key) return state.SkipWithError(key.error().c_str());
    for (auto _ : state) {
        auto verified = updates::verify_minisign(*key, packages().signature_setting, packages().signed_bytes, "0.7.2");
        if (!verified) return state.SkipWithError(verified.error().c_str());
    }
}

void BM_MinisignToolVerify(benchmark::State& state) {
    const Packages& p = packages();
    for (auto _ : state) {
        // The tool gets the same package, key and signature as files, and each iteration includes
        // starting the process.
        if (run({"minisign", "-q", "-Vm", p.signed_file.string(), "-p", p.public_key.string(), "-x", p.signature.string()}) !=
            0) {
            return state.SkipWithError("minisign failed");
        }
    }
}

updates::UpdaterSettings download_settings() {
    updates::UpdaterSettings settings;
    // One version behind the manifest's 0.7.2, so that the check finds an update to download; the
    // update check benchmark uses 0.7.2 itself.
    settings.current_version = "0.7.1";
    // This call also makes sure that the packages exist and that the host has their routes before
    // a check or download is tried.
    settings.pubkey = packages().pubkey_setting;
    settings.hosts = {"release.veltrane.test", "api.veltrane.test", "web.veltrane.test",
                      {"objects.veltrane.test", "assets.veltrane.test"}, "veltrane-dev/veltrane"};
    settings.network = {(host().dir / "ca.pem").string(), {host().connect_to()}};
    return settings;
}

void BM_DownloadPackage(benchmark::State& state) {
    const updates::UpdaterSettings settings = download_settings();
    updates::AppUpdates state_of_updates;
    // The check runs once, before the timing, and leaves its result in state_of_updates, from
    // which each download in the loop takes the URL and the signature.
    auto checked = updates::check_app_update(settings, state_of_updates, [](std::string_view) {});
    if (!checked) return state.SkipWithError(checked.error().c_str());
    for (auto _ : state) {
        auto downloaded = updates::download_app_update(settings, state_of_updates, [](std::string) {}, packages().dir);
        if (!downloaded) return state.SkipWithError(downloaded.error().c_str());
    }
}

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
std::uint64_t status_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // stoull skips the blanks after the field name and stops at the unit: "VmRSS:     5120 kB"
        // gives 5120. A field that is not found gives 0.
        if (line.starts_with(field)) return std::stoull(line.substr(field.size()));
    }
    return 0;
}

void BM_DownloadPeakMemory(benchmark::State& state) {
    const updates::UpdaterSettings settings = download_settings();
    updates::AppUpdates state_of_updates;
    updates::UpdateRecord update;
    // The record is filled in by hand because the manifest offers the 100 MB package, while this
    // case needs the 200 MB one. The version and signature must belong to that larger file.
    update.version = "0.7.2";
    update.download_url = *veltrane::core::parse_web_url("https://" + kLargePackageRoute);
    update.signature = packages().large_signature_setting;
    update.timeout = std::chrono::seconds(600);
    double growth_mib = 0;
    for (auto _ : state) {
        // Stored anew before each download, so an iteration does not depend on what the previous
        // one left in the state.
        if (!updates::store_pending_update(state_of_updates, update)) return state.SkipWithError("no pending update");
        // Without this reset VmHWM would still show the peak from building the packages, which
        // hold some 300 MB in memory, and a download's own growth would be hidden below it.
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is held now
        const std::uint64_t before = status_kib("VmRSS:");
        auto downloaded = updates::download_app_update(settings, state_of_updates, [](std::string) {}, packages().dir);
        if (!downloaded) return state.SkipWithError(downloaded.error().c_str());
        // The peak after the download less the resident size before it, in KiB, so 5120 becomes 5
        // MiB. The largest of the iterations is kept, not the mean.
        growth_mib = std::max(growth_mib, static_cast<double>(status_kib("VmHWM:") - before) / 1024);
    }
    state.counters["peak_growth_MiB"] = growth_mib;
}

void BM_CurlToolDownload(benchmark::State& state) {
    const std::string ca = (host().dir / "ca.pem").string();
    // Called only for its effect: it makes the package and gives the host the route that curl asks
    // for.
    packages();
    for (auto _ : state) {
        if (run({"curl", "-sf", "-o", "/dev/null", "--cacert", ca, "--connect-to", host().connect_to(), kPackageUrl}) != 0) {
            return state.SkipWithError("curl failed");
        }
    }
}

void BM_InstallBundlePackage(benchmark::State& state) {
    const Packages& p = packages();
    // A small 0.7.2 bundle is in place for the first iteration. From the second on, the bundle
    // being replaced is the 200 MB one installed before it, so those iterations also pay for
    // removing it.
    const fs::path bundle = p.dir / "apps" / "Veltrane";
    fs::create_directories(bundle / "bin");
    write_text(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    for (auto _ : state) {
        auto installed = updates::install_bundle_package(bundle, p.bundle_package, "0.7.3");
        if (!installed) return state.SkipWithError(installed.error().c_str());
    }
    fs::remove_all(p.dir / "apps");
}

void BM_TarToolExtract(benchmark::State& state) {
    const Packages& p = packages();
    const fs::path out = p.dir / "extracted";
    for (auto _ : state) {
        // Emptying the folder is kept out of the timing, so tar is measured on extraction alone;
        // -C needs the folder to exist, hence the fresh one each time.
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (run({"tar", "-xzf", p.bundle_file.string(), "-C", out.string()}) != 0) {
            return state.SkipWithError("tar failed");
        }
    }
    fs::remove_all(out);
}

}  // namespace

BENCHMARK(BM_UpdateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlToolFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleasePagesTypedReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleasePagesPlainParse)->Unit(benchmark::kMillisecond);
// Wall time from here on: the tools work in child processes and the downloads wait for the server,
// which this process's CPU time would not show.
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignToolVerify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadPackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlToolDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed count, because the result is the memory counter and not the time; three downloads of 200
// MB are enough for a maximum.
BENCHMARK(BM_DownloadPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InstallBundlePackage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarToolExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
