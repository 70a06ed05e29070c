// Image data URLs against their floors, in one run:
//   - a 32 MiB PNG through encode_image_data_url against core::base64_encode
//     of the same bytes (the URL is written once, at its final length);
//   - a 12-megapixel TIFF converted to PNG against decoding it alone, with
//     the conversion's peak memory over width x height x 4 as a counter;
//   - read_artifact_blocking of 10 MiB of text against a plain read of it;
//   - a 1 MiB PDF range through read_pdf_chunk_blocking against one pread;
//   - read_attachment_image of a 32 MiB PNG file against reading it and
//     Base64-encoding the bytes;
//   - import_background_image of a 32 MiB JPEG against writing, fsyncing and
//     renaming the same bytes, with the full decode check timed alone to
//     give its share.
// The routine takes its bytes over, so each iteration hands it a fresh copy
// made outside the timed part.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_dir.hpp"
#include "core/base64.hpp"
#include "core/file_io.hpp"
#include "media/artifact_preview.hpp"
#include "media/attachment_image.hpp"
#include "media/background_image.hpp"
#include "media/image_data_url.hpp"
#include "media/pdf_range.hpp"
#include "platform/png_transcode.hpp"

namespace {

using namespace veltrane;

// Only the eight signature bytes are PNG; the rest is seeded noise, so these bytes suit cases that
// encode or copy an image but not one that decodes it. The signature overwrites the first eight
// bytes, which keeps the length at exactly kImageLimitBytes.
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
        // The row stride, not 4,000 x 3, gives the length of a row in memory, since rows may end
        // in padding.
        const std::size_t size = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)) * 3000;
        std::mt19937 random(11);
        // The top eight bits of each 32-bit draw become one colour byte.
        for (std::size_t i = 0; i < size; ++i) pixels[i] = static_cast<guchar>(random() >> 24);
        gchar* buffer = nullptr;
        gsize length = 0;
        // The buffer is allocated by gdk-pixbuf and belongs to the caller, so it is copied into
        // the string and then released with g_free.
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
        // A failed call ends the program, so that an early error return cannot pass for a fast
        // result.
        if (!url) std::abort();
        benchmark::DoNotOptimize(url->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png_bytes().size()));
}

void BM_Base64Baseline(benchmark::State& state) {
    for (auto _ : state) {
        // The encoder leaves its input alone, so this case needs no fresh copy and no pause in the
        // timing.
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
        // Closing the loader tells it that the input is complete, and it fails there if the image
        // was cut short. It has to come before the pixbuf is taken as a finished image.
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) ||
            !gdk_pixbuf_loader_close(loader, nullptr)) {
            std::abort();
        }
        // The pixbuf is borrowed from the loader, so dropping the loader's reference below also
        // lets go of the pixels.
        benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }
}

// On Linux ru_maxrss is in KiB and is a high-water mark: it does not fall when memory is freed, so
// only a new peak shows as a difference.
long max_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How far one conversion raises the peak resident size, measured in a child
// so that earlier work in this process does not hide it.
double conversion_peak_bytes() {
    // The child sends its one figure back through this pipe, because its memory is separate from
    // the parent's after the fork.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::abort();
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and the flushing of output
    // buffers it inherited from the parent.
    if (child == 0) {
        const long before = max_rss_kib();
        auto png = media::convert_image_to_png(tiff_bytes(), std::nullopt);
        // Growth is turned from KiB into bytes; -1 marks a failed conversion and ends up as a
        // negative counter.
        const long grown = png ? (max_rss_kib() - before) * 1024 : -1;
        (void)!::write(pipe_fds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    long grown = -1;
    (void)!::read(pipe_fds[0], &grown, sizeof grown);
    ::waitpid(child, nullptr, 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return static_cast<double>(grown);
}

void BM_ConvertTiffPeakMemory(benchmark::State& state) {
    tiff_bytes();  // made before the child measures
    double peak = 0;
    for (auto _ : state) peak = conversion_peak_bytes();
    // The divisor is the size of the image at four bytes a pixel, 48,000,000 bytes. A growth of
    // 46,875 KiB is exactly that many bytes and would report 1.0.
    state.counters["peak_over_wh4"] = peak / (4000.0 * 3000.0 * 4.0);
}

// The artifact files, written once under the benchmark directory.
struct ArtifactFiles {
    std::filesystem::path directory;
    // The names are kept apart from the directory because the artifact readers take the two as
    // separate arguments.
    std::string text_name = "notes.txt";
    std::string pdf_name = "doc.pdf";
};

// Both files are written on the first call, so callers fetch this before their loops to keep the
// writing out of the measured time.
const ArtifactFiles& artifact_files() {
    static const ArtifactFiles files = [] {
        ArtifactFiles made;
        made.directory = bench::prepare_bench_dir("bench-media", {"run"}) / "run";
        std::filesystem::create_directories(made.directory);
        std::string text;
        while (text.size() < 10 * 1'048'576) text += "Line of an agent's notes, plain UTF-8 text.\n";
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the file is complete before a case opens it.
        std::ofstream(made.directory / made.text_name, std::ios::binary) << text;
        // Only the header resembles a PDF. The file is 8 MiB and five bytes long, so a 1 MiB range
        // starting at 3 MiB lies wholly inside it.
        std::string pdf = "%PDF-" + std::string(8 * 1'048'576, 'p');
        std::ofstream(made.directory / made.pdf_name, std::ios::binary) << pdf;
        return made;
    }();
    return files;
}

void BM_ReadArtifactText(benchmark::State& state) {
    const auto& files = artifact_files();
    for (auto _ : state) {
        auto content = media::read_artifact_blocking(files.directory.string(), files.text_name, false);
        if (!content) std::abort();
        benchmark::DoNotOptimize(content->content.data());
    }
}

void BM_RawReadText(benchmark::State& state) {
    const auto path = artifact_files().directory / artifact_files().text_name;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The string is allocated and zeroed in each iteration, so the floor includes the cost of
        // a new buffer as well as the read.
        std::string bytes(std::filesystem::file_size(path), '\0');
        // One read must deliver the whole file; a short read aborts instead of being continued.
        if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_PdfRange(benchmark::State& state) {
    const auto& files = artifact_files();
    for (auto _ : state) {
        // The offset matches the one in BM_PreadRange, so both cases fetch the same part of the
        // file.
        auto bytes = media::read_pdf_chunk_blocking(files.directory.string(), files.pdf_name, 3 * 1'048'576,
                                                    media::kPdfRangeLimitBytes, false);
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes->data());
    }
}

void BM_PreadRange(benchmark::State& state) {
    const auto path = artifact_files().directory / artifact_files().pdf_name;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes(media::kPdfRangeLimitBytes, '\0');
        if (::pread(fd, bytes.data(), bytes.size(), 3 * 1'048'576) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// The image files of the attachment and background cases, written once.
struct ImageFiles {
    std::filesystem::path directory;
    std::filesystem::path png;
    std::filesystem::path jpeg;
    // The encoded bytes stay in memory as well, so the decode check and the write floor do not
    // have to read the file.
    std::string jpeg_bytes;
};

// Noise at full quality, as close below 32 MiB as a few tries get it.
std::string large_jpeg() {
    // The side of the square is a first guess, corrected from the encoded size until the result
    // fits.
    int side = 3400;
    for (;;) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const std::size_t size = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)) * side;
        // Seeding anew in each try makes the outcome repeatable for a given encoder.
        std::mt19937 random(13);
        for (std::size_t i = 0; i < size; ++i) pixels[i] = static_cast<guchar>(random() >> 24);
        gchar* buffer = nullptr;
        gsize length = 0;
        // The first nullptr is the unused error slot; the second ends the list of option names and
        // values.
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", nullptr, "quality", "100", nullptr)) {
            std::abort();
        }
        std::string data(buffer, length);
        g_free(buffer);
        g_object_unref(pixbuf);
        // Accepts a size above 95% of the limit and up to the limit itself, so the file is large
        // but still within what an import may take.
        if (data.size() <= media::kImageLimitBytes && data.size() > media::kImageLimitBytes * 0.95) return data;
        // Size grows roughly with the pixel count, the square of the side, hence the square root.
        // Aiming at 97.5% lands in the middle of the accepted window. If side 3,400 gave 40 MiB
        // against a limit of 32 MiB, the factor would be about 0.883 and the next side 3,002.
        side = static_cast<int>(side * std::sqrt(media::kImageLimitBytes * 0.975 / static_cast<double>(data.size())));
    }
}

// Making the JPEG can take several encodings, so it is done once and shared by the attachment and
// background cases, which call this before their loops.
const ImageFiles& image_files() {
    static const ImageFiles files = [] {
        ImageFiles made;
        made.directory = bench::prepare_bench_dir("bench-media", {"images", "data"});
        std::filesystem::create_directories(made.directory / "images");
        made.png = made.directory / "images" / "large.png";
        made.jpeg = made.directory / "images" / "large.jpg";
        made.jpeg_bytes = large_jpeg();
        std::ofstream(made.png, std::ios::binary) << png_bytes();
        std::ofstream(made.jpeg, std::ios::binary) << made.jpeg_bytes;
        return made;
    }();
    return files;
}

void BM_ReadAttachmentImage(benchmark::State& state) {
    const std::string path = image_files().png.string();
    for (auto _ : state) {
        auto url = media::read_attachment_image(path);
        if (!url) std::abort();
        benchmark::DoNotOptimize(url->data());
    }
}

void BM_ReadAndEncodeBaseline(benchmark::State& state) {
    const auto path = image_files().png;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes(std::filesystem::file_size(path), '\0');
        if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        // The bytes and their Base64 text are two separate buffers, both allocated and freed
        // within the timed iteration.
        std::string text = core::base64_encode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_ImportBackgroundImage(benchmark::State& state) {
    const auto& files = image_files();
    const auto data_dir = files.directory / "data";
    for (auto _ : state) {
        auto stored = media::import_background_image(data_dir, files.jpeg.string());
        if (!stored) std::abort();
        state.PauseTiming();
        // Removes the folder that holds the stored image, so that the next import does not find
        // the previous result. The deletion is kept out of the time.
        std::filesystem::remove_all(std::filesystem::path(stored->path).parent_path());
        state.ResumeTiming();
    }
}

void BM_DecodeCheck(benchmark::State& state) {
    const auto& bytes = image_files().jpeg_bytes;
    for (auto _ : state) {
        // Works on the bytes in memory, so the figure is the decoding alone and can be set against
        // the whole import.
        if (!platform::decodes_whole_image(bytes)) std::abort();
    }
}

void BM_WriteFsyncRenameBaseline(benchmark::State& state) {
    const auto& files = image_files();
    // Both names are in one directory, which keeps the rename within a single file system, where
    // it can replace copying.
    const auto temporary = files.directory / "images" / ".copy", copy = files.directory / "images" / "copy.jpg";
    for (auto _ : state) {
        // O_EXCL makes the open fail if the temporary name exists. The rename below frees that
        // name again for the next iteration.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // The data is forced to disk before the rename, so the final name never refers to contents
        // that are not yet written out.
        if (fd < 0 || !core::write_all(fd, files.jpeg_bytes) || ::fsync(fd) != 0) std::abort();
        ::close(fd);
        if (::rename(temporary.c_str(), copy.c_str()) != 0) std::abort();
        state.PauseTiming();
        // Without this, later iterations would rename over an existing file while the first one
        // creates a new name.
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
}

// Cases run in the order they are registered, so each figure is printed next to its floor.
BENCHMARK(BM_EncodeDataUrl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTiffBaseline)->Unit(benchmark::kMillisecond);
// One iteration is enough, as the result is the counter; the time shown also includes the fork and
// the wait for the child.
BENCHMARK(BM_ConvertTiffPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArtifactText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreadRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAttachmentImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndEncodeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBackgroundImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFsyncRenameBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the cases registered during static initialisation, including those of other sources linked
// into the same program, which therefore must not define a main of their own.
BENCHMARK_MAIN();
