// What the commands cannot reach from outside: a regular file whose content
// cannot be read, and the codes' rejection object.
#include <gtest/gtest.h>

#include "media/background_image.hpp"

namespace veltrane::media {
namespace {

TEST(BackgroundImage, AFileThatCannotBeReadIsImageReadFailed) {
    // A regular file by its status whose first read fails (EIO).
    EXPECT_EQ(read_image_file("/proc/self/mem").error(), BackgroundImageError::image_read_failed);
    EXPECT_EQ(core::write_json_compact(background_error_json(BackgroundImageError::outside_managed_directory)),
              R"({"error":"outside_managed_directory"})");
}

}  // namespace
}  // namespace veltrane::media
