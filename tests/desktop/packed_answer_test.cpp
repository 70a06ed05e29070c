// Large answers cross to the page gzip-packed; what the page unpacks must be
// the answer byte for byte, whatever its size or content.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/packed_answer.hpp"

namespace veltrane::desktop {
namespace {

// Decodes with GIO's own gzip converter, so the packed bytes are checked against an independent
// reader. A decoding error fails the test here, and the caller still gets what came out before it.
std::string unpacked(const std::string& packed) {
    GZlibDecompressor* decompressor = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
    // The stream reads straight from the string's memory without copying it, so `packed` must
    // outlive the stream. The null last argument leaves ownership with the string.
    GInputStream* source = g_memory_input_stream_new_from_data(packed.data(), static_cast<gssize>(packed.size()), nullptr);
    GInputStream* stream = g_converter_input_stream_new(source, G_CONVERTER(decompressor));
    std::string out;
    char buffer[4096];
    gssize got = 0;
    // A read gives 0 at the end and -1 on an error, and the loop stops on both. The check after it
    // tells them apart.
    while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0) << "the packed answer did not unpack";
    g_object_unref(stream);
    g_object_unref(source);
    g_object_unref(decompressor);
    return out;
}

// Bytes that do not repeat, so the packed form is larger than the answer.
std::string scattered(std::size_t size) {
    std::string text(size, '\0');
    std::uint32_t state = 12345;
    for (char& each : text) {
        // The product wraps modulo 2^32, which is well defined for an unsigned type. The top byte
        // is taken because the low bits of such a generator repeat after short periods.
        state = state * 1103515245 + 12345;
        each = static_cast<char>(state >> 24);
    }
    return text;
}

TEST(PackedAnswer, UnpacksToTheAnswerItself) {
    std::string page = R"({"events":[)";
    for (int n = 0; n < 2000; ++n) page += R"({"id":"e)" + std::to_string(n) + R"(","text":"\u00e9 \"quoted\" 中文"},)";
    page += R"({}],"next":null,"through":1999})";
    const std::string cases[] = {"", "{}", page, scattered(300 * 1024)};
    for (const auto& answer : cases) {
        auto packed = gzip_packed(answer);
        ASSERT_TRUE(packed.has_value()) << answer.size();
        EXPECT_EQ(unpacked(*packed), answer) << answer.size();
    }
    EXPECT_LT(gzip_packed(page)->size() * 4, page.size()) << "event pages pack to a fraction";
}

TEST(PackedAnswer, PacksOnlyLargeJsonSuccessesThePageDidNotAskForAsTheyAre) {
    struct Case {
        int status;
        std::string_view type;
        std::size_t size;
        bool asked_unpacked;
        bool packed;
    };
    // The size limit is inclusive: an answer of exactly kPackedAnswerBytes is packed and one byte
    // less is not. The second row differs from the first only in what the page asked for.
    const Case cases[] = {
        {200, "application/json", kPackedAnswerBytes, false, true},
        {200, "application/json", kPackedAnswerBytes, true, false},
        {200, "application/json", kPackedAnswerBytes - 1, false, false},
        {200, "application/octet-stream", 1 << 20, false, false},
        {400, "application/json", 1 << 20, false, false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(packs(each.status, each.type, each.size, each.asked_unpacked), each.packed)
            << each.status << " " << each.type << " " << each.size << " " << each.asked_unpacked;
    }
}

}  // namespace
}  // namespace veltrane::desktop
