// The sizes a HEIF file declares, read from its boxes: the real fixture, a
// file declaring a huge image, and boxes cut short or lying about their size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/heif_dimensions.hpp"

namespace veltrane::platform {
namespace {

using namespace std::string_literals;

// Builds the bits of an HEVC sequence parameter set as a NAL unit.
class SpsWriter {
public:
    void bits(std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
    }
    void exp_golomb(std::uint64_t value) {
        int width = 0;
        while ((value + 1) >> (width + 1)) ++width;
        bits(0, width);
        bits(value + 1, width + 1);
    }
    // The NAL unit: header, the bytes with emulation prevention, a stop bit.
    std::string nal() {
        bits(1, 1);
        while (bits_.size() % 8 != 0) bits_.push_back(false);
        std::string out = "\x42\x01";
        int zeros = 0;
        for (std::size_t i = 0; i < bits_.size(); i += 8) {
            unsigned byte = 0;
            for (std::size_t j = 0; j < 8; ++j) byte = byte << 1 | (bits_[i + j] ? 1u : 0u);
            if (zeros >= 2 && byte <= 3) {
                out.push_back('\x03');
                zeros = 0;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            out.push_back(static_cast<char>(byte));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

std::string box(const std::string& type, const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size() + 8);
    return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                       static_cast<char>(size)} +
           type + body;
}

// A file whose only size is the picture its parameter set codes.
std::string coded_only(std::uint64_t width, std::uint64_t height, int sub_layers) {
    SpsWriter sps;
    sps.bits(0, 4);
    sps.bits(static_cast<std::uint64_t>(sub_layers), 3);
    sps.bits(1, 1);
    sps.bits(0, 96);  // general profile, tier and level
    for (int i = 0; i < sub_layers; ++i) sps.bits(3, 2);  // profile and level present
    if (sub_layers > 0) sps.bits(0, 2 * (8 - sub_layers));
    for (int i = 0; i < sub_layers; ++i) sps.bits(0, 96);
    sps.exp_golomb(0);
    sps.exp_golomb(3);  // 4:4:4, with its separate-planes flag
    sps.bits(0, 1);
    sps.exp_golomb(width);
    sps.exp_golomb(height);
    const std::string nal = sps.nal();
    const std::string hvcc = std::string(22, '\0') + "\x01" + "\x21\x00\x01"s +
                             std::string{static_cast<char>(nal.size() >> 8), static_cast<char>(nal.size())} + nal;
    return box("ftyp", "heic") + box("meta", std::string(4, '\0') + box("iprp", box("ipco", box("hvcC", hvcc))));
}

TEST(HeifDimensions, ReadsTheLargestDeclaredSizeAndRefusesMalformedBoxes) {
    const std::string heic = testing::media_fixture("small.heic");
    ASSERT_FALSE(heic.empty());
    const std::string ftyp = "\0\0\0\x10" "ftypheic\0\0\0\0"s;
    const struct {
        std::string name;
        std::string bytes;
        std::optional<std::uint64_t> pixels;
    } cases[] = {
        {"fixture", heic, 64 * 64},  // the coded size, larger than the 24 x 16 shown
        {"bomb", testing::media_fixture("bomb.heic"), std::uint64_t{30000} * 30000},
        {"coded picture", coded_only(30000, 20000, 0), std::uint64_t{30000} * 20000},
        {"coded picture, sub-layers", coded_only(64, 48, 2), 64 * 48},
        {"parameter set cut short", coded_only(64, 48, 0).substr(0, 70), std::nullopt},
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
    EXPECT_FALSE(looks_like_iso_media(testing::media_fixture("small.tiff")));
}

}  // namespace
}  // namespace veltrane::platform
