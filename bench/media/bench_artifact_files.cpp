// The font list and saving an artifact against their floors (linked into
// bench_media, run in the same program):
//   - list_system_fonts' two jobs (fontconfig read on this, the main,
//     thread; the answer received on the blocking pool) over 1,000 fixture
//     families, against a bare FcFontList and sort of the same
//     configuration; the counter main_thread_share is the part of the time
//     the main thread was busy;
//   - save_artifact_blocking of 2 MiB over an existing file, against
//     write, fsync and rename of the same bytes.
// The fixture fonts are made once per run by tests/media/fixtures/make-fonts.py
// (python3-fonttools) under the bench directory.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_dir.hpp"
#include "core/file_io.hpp"
#include "core/one_shot.hpp"
#include "core/tasks.hpp"
#include "media/artifact_saving.hpp"
#include "media/system_fonts.hpp"

namespace {

using namespace veltrane;
namespace fs = std::filesystem;

constexpr int kFamilies = 1000;

const fs::path& bench_dir() {
    static const fs::path dir = bench::prepare_bench_dir("bench-artifact-files", {"fonts", "saves"});
    return dir;
}

// Points fontconfig at the fixture families only; before its first use.
void use_fixture_fonts() {
    static const bool ready = [] {
        const fs::path fonts = bench_dir() / "fonts";
        const std::string make = "/usr/bin/python3 '" + std::string(VELTRANE_SOURCE_DIR) +
                                 "/tests/media/fixtures/make-fonts.py' --families " + std::to_string(kFamilies) + " '" +
                                 fonts.string() + "'";
        if (std::system(make.c_str()) != 0) std::abort();
        const fs::path config = bench_dir() / "fonts.conf";
        const std::string text = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts.string() + "</dir><cachedir>" +
                                 (bench_dir() / "font-cache").string() + "</cachedir></fontconfig>\n";
        core::UniqueFd file(::open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!core::write_all(file.get(), text)) std::abort();
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        // fontconfig's first use scans the folder and writes its cache: not part of a call.
        media::list_font_families(core::one_shot_channel<media::FontList>().first);
        return true;
    }();
    (void)ready;
}

core::TaskRuntime& runtime() {
    static core::TaskRuntime tasks(2, 4);
    return tasks;
}

void BM_ListSystemFonts(benchmark::State& state) {
    use_fixture_fonts();
    std::chrono::nanoseconds on_main{0}, total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto [sender, receiver] = core::one_shot_channel<media::FontList>();
        std::promise<media::FontList> answered;
        auto shared_receiver = std::make_shared<core::OneShotReceiver<media::FontList>>(std::move(receiver));
        runtime().spawn_blocking<media::FontList>(
            [shared_receiver] { return media::receive_font_list(std::move(*shared_receiver)); },
            [&answered](std::expected<media::FontList, core::JobFailure> done) { answered.set_value(std::move(*done)); });
        const auto main_start = std::chrono::steady_clock::now();
        media::list_font_families(std::move(sender));
        on_main += std::chrono::steady_clock::now() - main_start;
        auto families = answered.get_future().get();
        if (!families || families->size() != kFamilies) std::abort();
        total += std::chrono::steady_clock::now() - start;
    }
    state.counters["main_thread_share"] = static_cast<double>(on_main.count()) / static_cast<double>(total.count());
}

void BM_BareFontList(benchmark::State& state) {
    use_fixture_fonts();
    for (auto _ : state) {
        FcInit();
        FcPattern* any = FcPatternCreate();
        FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, any, wanted);
        std::vector<std::string> families;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch) {
                families.emplace_back(reinterpret_cast<const char*>(name));
            }
        }
        std::ranges::sort(families);
        FcFontSetDestroy(fonts);
        FcObjectSetDestroy(wanted);
        FcPatternDestroy(any);
        if (families.size() != kFamilies) std::abort();
        benchmark::DoNotOptimize(families.data());
    }
}

const std::string& document() {
    static const std::string text = [] {
        std::string bytes;
        while (bytes.size() < media::kSaveLimitBytes) bytes += "A line of an agent's reply, saved as it stands.\n";
        bytes.resize(media::kSaveLimitBytes);
        return bytes;
    }();
    return text;
}

fs::path saves_dir() {
    const fs::path dir = bench_dir() / "saves";
    fs::create_directories(dir);
    return dir;
}

void BM_SaveArtifact(benchmark::State& state) {
    const std::string path = (saves_dir() / "reply.md").string();
    const media::AskSaveDestination ask = [&path](const platform::SaveRequest&) {
        return std::expected<platform::SaveChoice, std::string>(platform::SaveChoice{platform::SaveChoice::Kind::local_path, path});
    };
    for (auto _ : state) {
        auto saved = media::save_artifact_blocking(ask, "reply.md", document());
        if (!saved || !*saved) std::abort();
    }
}

void BM_WriteFsyncRename(benchmark::State& state) {
    const fs::path dir = saves_dir();
    const std::string temporary = (dir / ".plain.tmp").string(), path = (dir / "plain.md").string();
    for (auto _ : state) {
        core::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file || !core::write_all(file.get(), document()) || !core::sync_file(file.get())) std::abort();
        file.reset();
        if (::rename(temporary.c_str(), path.c_str()) != 0) std::abort();
    }
}

BENCHMARK(BM_ListSystemFonts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFontList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveArtifact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFsyncRename)->Unit(benchmark::kMillisecond);

}  // namespace
