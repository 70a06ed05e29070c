// The sizes a HEIF file declares, read from its boxes: the real fixture, a
// file declaring a huge image, and boxes cut short or lying about their size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/heif_dimensions.hpp"

namespace veltrane::platform {
namespace {

using namespace std::string_literals;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELTRANE_TEST_DIR) + "/media/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HeifDimensions, ReadsTheLargestDeclaredSizeAndRefusesMalformedBoxes) {
    const std::string heic = fixture("small.heic");
    ASSERT_FALSE(heic.empty());
    const std::string ftyp = "\0\0\0\x10" "ftypheic\0\0\0\0"s;
    const struct {
        std::string name;
        std::string bytes;
        std::optional<std::uint64_t> pixels;
    } cases[] = {
        {"fixture", heic, 64 * 64},  // the coded size, larger than the 24 x 16 shown
        {"bomb", fixture("bomb.heic"), std::uint64_t{30000} * 30000},
        {"cut short", heic.substr(0, 300), std::nullopt},
        {"no meta", ftyp, std::nullopt},
        {"box longer than the file", ftyp + "\xFF\0\0\0meta"s, std::nullopt},
        {"64-bit size past the end", ftyp + "\0\0\0\1meta\x7F\0\0\0\0\0\0\0"s, std::nullopt},
        {"size smaller than its header", ftyp + "\0\0\0\4meta"s, std::nullopt},
    };
    for (const auto& [name, bytes, pixels] : cases) {
        EXPECT_TRUE(looks_like_iso_media(bytes)) << name;
        EXPECT_EQ(largest_declared_heif_pixels(bytes), pixels) << name;
    }
    EXPECT_FALSE(looks_like_iso_media(fixture("small.tiff")));
}

}  // namespace
}  // namespace veltrane::platform
