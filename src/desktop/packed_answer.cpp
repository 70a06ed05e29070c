/*
 * Chooses which answers are worth packing and packs them in one synchronous pass through GIO's
 * gzip converter. The whole body is already in memory, so the loop only has to keep the output
 * buffer large enough, moving two offsets forward until the converter reports that it has
 * finished.
 */
#include "desktop/packed_answer.hpp"

#include <gio/gio.h>

namespace veltrane::desktop {

namespace {

// The fastest level: the answer is packed on its way out, while the page waits.
constexpr int kLevel = 1;

}  // namespace

bool packs(int status, std::string_view content_type, std::size_t size, bool asked_unpacked) {
    return !asked_unpacked && status == 200 && content_type == "application/json" && size >= kPackedAnswerBytes;
}

std::optional<std::string> gzip_packed(std::string_view body) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, kLevel);
    std::string packed;
    // A first guess of a quarter of the input: a 16384-byte body starts with 4160 bytes. The added
    // 64 keeps the size above zero, so that doubling also works for an empty body.
    packed.resize(body.size() / 4 + 64);
    std::size_t read_total = 0;
    std::size_t written_total = 0;
    bool done = false;
    while (!done) {
        if (packed.size() - written_total < 64) packed.resize(packed.size() * 2);
        gsize read = 0;
        gsize written = 0;
        GError* error = nullptr;
        const GConverterResult result = g_converter_convert(
            G_CONVERTER(compressor), body.data() + read_total, body.size() - read_total,
            packed.data() + written_total, packed.size() - written_total, G_CONVERTER_INPUT_AT_END, &read, &written,
            &error);
        if (result == G_CONVERTER_ERROR) {
            const bool no_space = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
            g_error_free(error);
            if (!no_space) {
                g_object_unref(compressor);
                return std::nullopt;
            }
            // Neither offset has moved, so the same input is tried again with more room.
            packed.resize(packed.size() * 2);
            continue;
        }
        read_total += read;
        written_total += written;
        done = result == G_CONVERTER_FINISHED;
    }
    g_object_unref(compressor);
    packed.resize(written_total);
    return packed;
}

}  // namespace veltrane::desktop
