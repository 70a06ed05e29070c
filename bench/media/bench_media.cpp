// Image data URLs against their floors, in one run:
//   - a 32 MiB PNG through encode_image_data_url against core::base64_encode
//     of the same bytes (the URL is written once, at its final length);
//   - a 12-megapixel TIFF converted to PNG against decoding it alone.
// The routine takes its bytes over, so each iteration hands it a fresh copy
// made outside the timed part.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "core/base64.hpp"
#include "media/image_data_url.hpp"

namespace {

using namespace veltrane;

const std::string& png_bytes() {
    static const std::string bytes = [] {
        std::string data(media::kImageLimitBytes, '\0');
        std::mt19937 random(7);
        for (char& c : data) c = static_cast<char>(random());
        data.replace(0, 8, "\x89PNG\r\n\x1a\n");
        return data;
    }();
    return bytes;
}

// 4,000 x 3,000 pixels of noise, as an uncompressed TIFF.
const std::string& tiff_bytes() {
    static const std::string bytes = [] {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const std::size_t size = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)) * 3000;
        std::mt19937 random(11);
        for (std::size_t i = 0; i < size; ++i) pixels[i] = static_cast<guchar>(random() >> 24);
        gchar* buffer = nullptr;
        gsize length = 0;
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "tiff", nullptr, nullptr)) std::abort();
        std::string data(buffer, length);
        g_free(buffer);
        g_object_unref(pixbuf);
        return data;
    }();
    return bytes;
}

void BM_EncodeDataUrl(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = png_bytes();
        state.ResumeTiming();
        auto url = media::encode_image_data_url("image.png", std::move(copy), media::kImageLimitBytes);
        if (!url) std::abort();
        benchmark::DoNotOptimize(url->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png_bytes().size()));
}

void BM_Base64Baseline(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = core::base64_encode(png_bytes());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png_bytes().size()));
}

void BM_ConvertTiff(benchmark::State& state) {
    for (auto _ : state) {
        auto png = media::convert_image_to_png(tiff_bytes(), std::nullopt);
        if (!png) std::abort();
        benchmark::DoNotOptimize(png->data());
    }
}

void BM_DecodeTiffBaseline(benchmark::State& state) {
    for (auto _ : state) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        const std::string& bytes = tiff_bytes();
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) ||
            !gdk_pixbuf_loader_close(loader, nullptr)) {
            std::abort();
        }
        benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }
}

BENCHMARK(BM_EncodeDataUrl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTiffBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
