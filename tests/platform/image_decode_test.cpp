// The full decode behind the background images' check: one small file of
// every supported format decodes (a missing gdk-pixbuf loader fails here,
// not on a user's machine); a file with an image's signature and no image
// does not, nor do images declaring more pixels than the guard allows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/png_transcode.hpp"

namespace veltrane::platform {
namespace {

TEST(ImageDecode, EverySupportedFormatDecodesWholeAndBrokenOnesDoNot) {
    for (const char* name : {"small-tiff-reference.png", "small.jpg", "small.gif", "small.webp", "small.bmp",
                             "small.ico", "small.avif", "small.tiff", "small.heic"}) {
        EXPECT_TRUE(decodes_whole_image(testing::media_fixture(name))) << name;
    }
    for (const std::string& refused : {std::string(), std::string("not an image"), "\x89PNG\r\n\x1a\n" + std::string(64, 'n'),
                                       testing::media_fixture("bomb.tiff"), testing::media_fixture("bomb.heic")}) {
        EXPECT_FALSE(decodes_whole_image(refused)) << refused.substr(0, 16);
    }
}

}  // namespace
}  // namespace veltrane::platform
