// Image data URLs: the signature table in its order (bytes win over the
// name), the converted extensions, the limits, and TIFF and HEIC fixtures
// whose PNGs must hold the pixels of their reference decodes. The fixtures
// and references are made by tests/media/fixtures/make-images.sh; a missing
// gdk-pixbuf loader fails here, not on a user's machine.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "media/image_data_url.hpp"

namespace veltrane::media {
namespace {

using namespace std::string_literals;

const std::string kUnsupported = "This file is not a supported image or its contents are damaged.";
const std::string kDecodeFailed = "Failed to decode the image.";

// The bytes a data URL of `mime_type` carries; fails the test for another type.
std::string payload(const std::string& url, const std::string& mime_type) {
    const std::string prefix = "data:" + mime_type + ";base64,";
    EXPECT_TRUE(url.starts_with(prefix)) << url.substr(0, 40);
    auto bytes = core::base64_decode(std::string_view(url).substr(prefix.size()));
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Decoded RGB of an image, alpha dropped: the references carry none.
Pixels decode_rgb(const std::string& image) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.data()), image.size(),
                                            nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
    Pixels pixels;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) {
        pixels.width = gdk_pixbuf_get_width(pixbuf);
        pixels.height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < pixels.height; ++y) {
            for (int x = 0; x < pixels.width; ++x) {
                const guchar* pixel = data + y * stride + x * channels;
                pixels.rgb.insert(pixels.rgb.end(), pixel, pixel + 3);
            }
        }
    }
    g_object_unref(loader);
    return pixels;
}

TEST(ImageDataUrl, SniffsTheSevenSignaturesInOrderWhateverTheName) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> mime_type;  // none: refused as unsupported
    };
    const Case cases[] = {
        {"a.txt", "\x89PNG\r\n\x1a\n"s, "image/png"},
        {"photo.heic", "\x89PNG\r\n\x1a\n"s + "rest", "image/png"},  // content wins: no conversion
        {"a.png", "\x89PNG\r\n\x1a"s, std::nullopt},                  // seven signature bytes
        {"a", "\xFF\xD8\xFF"s, "image/jpeg"},
        {"a", "GIF87a", "image/gif"},
        {"a", "GIF89a!", "image/gif"},
        {"a", "GIF88a", std::nullopt},
        {"a", "RIFF\0\0\0\0WEBP"s, "image/webp"},
        {"a", "RIFF\0\0\0\0WAVE"s, std::nullopt},
        {"a", "BM", "image/bmp"},
        {"a", "\0\0\1\0"s, "image/x-icon"},
        {"a", "\0\0\2\0"s, std::nullopt},  // a cursor
        {"a", "\0\0\0\x1c" "ftypavif"s, "image/avif"},
        {"a", "\0\0\0\x1c" "ftypavis"s, "image/avif"},
        {"x.bin", "\0\0\0\x1c" "ftypheic"s, std::nullopt},
        {"a.png", "", std::nullopt},
        {"scan.png", testing::media_fixture("small.tiff"), std::nullopt},  // TIFF is never known by its bytes
    };
    for (const auto& [name, bytes, mime_type] : cases) {
        SCOPED_TRACE(name + " " + core::base64_encode(bytes));
        auto url = encode_image_data_url(name, bytes, std::nullopt);
        if (!mime_type) {
            EXPECT_EQ(url, std::unexpected(kUnsupported));
            continue;
        }
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(payload(*url, *mime_type), bytes);
        EXPECT_EQ(url->size(), 5 + mime_type->size() + 8 + 4 * ((bytes.size() + 2) / 3));
    }
}

TEST(ImageDataUrl, ConvertsTiffAndHeicToPngsHoldingTheReferencePixels) {
    const struct {
        std::string fixture, reference;
    } cases[] = {{"small.tiff", "small-tiff-reference.png"}, {"small.heic", "small-heic-reference.png"}};
    for (const auto& [name, reference] : cases) {
        SCOPED_TRACE(name);
        auto url = encode_image_data_url("/some/dir/" + name, testing::media_fixture(name), std::nullopt);
        ASSERT_TRUE(url) << url.error();
        const std::string png = payload(*url, "image/png");
        ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
        const Pixels converted = decode_rgb(png);
        const Pixels expected = decode_rgb(testing::media_fixture(reference));
        ASSERT_EQ(expected.width, 24);
        EXPECT_EQ(converted.width, expected.width);
        EXPECT_EQ(converted.height, expected.height);
        EXPECT_TRUE(converted.rgb == expected.rgb);
    }
}

TEST(ImageDataUrl, ConvertsOnlyTheFourExtensionsInAnyCase) {
    const std::string tiff = testing::media_fixture("small.tiff");
    const std::string heic = testing::media_fixture("small.heic");
    const struct {
        std::string name;
        const std::string& bytes;
        bool converted;
    } cases[] = {
        {"IMG.TIFF", tiff, true},  {"a.b.tif", tiff, true},    {"img.Heif", heic, true},
        {"x.heic", heic, true},    {"dir/x.tiff/", tiff, true}, {"x.tiff/.", tiff, true},
        {".tiff", tiff, false},    {"scan.", tiff, false},     {"x.bin", heic, false},
        {"x.tiff/..", tiff, false}, {"/", tiff, false},        {"", tiff, false},
        {"tiff", tiff, false},     {"x.t\xFFiff", tiff, false}, {"x.tiff.bak", tiff, false},
        {"x.T\xC4\xB0" "F", tiff, false},  // "İ" lower-cases to "i" and a combining dot
    };
    for (const auto& [name, bytes, converted] : cases) {
        SCOPED_TRACE(name);
        auto url = encode_image_data_url(name, bytes, std::nullopt);
        if (converted) {
            ASSERT_TRUE(url) << url.error();
            EXPECT_TRUE(url->starts_with("data:image/png;base64,iVBORw0KGgo"));
        } else {
            EXPECT_EQ(url, std::unexpected(kUnsupported));
        }
    }
}

TEST(ImageDataUrl, UndecodableConvertedFilesAreDecodeFailures) {
    for (const std::string& bytes : {""s, "not an image"s, testing::media_fixture("small.tiff").substr(0, 64)}) {
        EXPECT_EQ(encode_image_data_url("x.tif", bytes, std::nullopt), std::unexpected(kDecodeFailed));
    }
}

TEST(ImageDataUrl, LimitsAreTestedFirstAndBoundTheConvertedPng) {
    EXPECT_TRUE(encode_image_data_url("a", "BM\0\0"s, 4));
    EXPECT_EQ(encode_image_data_url("a", "BM\0\0\0"s, 4),
              std::unexpected("The image exceeds the 0 MB preview limit."s));
    // The limit comes before the content is looked at.
    EXPECT_EQ(encode_image_data_url("a.png", "junk", 3), std::unexpected("The image exceeds the 0 MB preview limit."s));

    const std::string tiff = testing::media_fixture("small.tiff");
    auto png = convert_image_to_png(tiff, std::nullopt);
    ASSERT_TRUE(png) << png.error();
    EXPECT_TRUE(convert_image_to_png(tiff, png->size()));
    EXPECT_EQ(convert_image_to_png(tiff, png->size() - 1),
              std::unexpected("Converted image: The image exceeds the 0 MB preview limit."s));

    // Once at full size: 32 MiB passes, one byte more does not.
    std::string image(kImageLimitBytes, '\0');
    image[0] = 'B';
    image[1] = 'M';
    auto url = encode_image_data_url("a.bmp", image, kImageLimitBytes);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->size(), 5 + 9 + 8 + core::base64_encoded_size(kImageLimitBytes));
    image.push_back('\0');
    EXPECT_EQ(encode_image_data_url("a.bmp", std::move(image), kImageLimitBytes),
              std::unexpected("The image exceeds the 32 MB preview limit."s));
}

// Small files declaring huge images are refused before their pixels exist:
// checked in a child whose address space is bounded to 2 GiB, where a decode
// of the declared size could not even be attempted.
TEST(ImageDataUrl, DecompressionBombsFailBeforeTheirPixelsAreAllocated) {
    for (const std::string name : {"bomb.tiff", "bomb.heic"}) {
        SCOPED_TRACE(name);
        const std::string bytes = testing::media_fixture(name);
        ASSERT_LT(bytes.size(), 4096u);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // sanitizers reserve more than that
            const rlimit bound{std::uint64_t{2} << 30, std::uint64_t{2} << 30};
            ::setrlimit(RLIMIT_AS, &bound);
#endif
            const auto url = encode_image_data_url(name, bytes, std::nullopt);
            ::_exit(url == std::unexpected(kDecodeFailed) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
}  // namespace veltrane::media
