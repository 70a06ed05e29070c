// The attachment writer: names reduced to their last segment, control
// characters refused, the 32 MiB limit, one private file in a directory of
// its own per save, and nothing left behind by a failed save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "media/attachment_file.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Calls write_attachment_file directly on temporary data directories and checks both its result
// and what it leaves under attachments. This count of entries there ties the tests together: a
// successful save adds one directory, a refused or failed one must add none. A data directory
// without an attachments folder counts as 0, so the count also works before the first save.
std::size_t attachment_directories(const fs::path& data_dir) {
    if (!fs::exists(data_dir / "attachments")) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(data_dir / "attachments"), {}));
}

TEST(AttachmentFile, KeepsOnlyTheLastSegmentOfTheRequestedName) {
    TempDir data;
    // An empty name, a trailing slash and the dot names leave no segment that could name a file,
    // so they share one fallback.
    const std::pair<std::string, std::string> cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\me\\shot.png", "shot.png"},
        {"", "clipboard-file"},
        {"dir/", "clipboard-file"},
        {".", "clipboard-file"},
        {"..", "clipboard-file"},
        {"a/..", "clipboard-file"},
        {"non\u00a0breaking.txt", "non\u00a0breaking.txt"},
        {"отчёт 報告.pdf", "отчёт 報告.pdf"},
    };
    for (const auto& [requested, stored] : cases) {
        auto named = write_attachment_file(data.path(), requested, "bytes");
        ASSERT_TRUE(named) << requested << ": " << named.error();
        EXPECT_EQ(named->name, stored) << requested;
        EXPECT_EQ(fs::path(named->path).filename(), stored) << requested;
        // The layout is attachments, then a directory for the save, then the file, so two steps up
        // from the file lead to attachments.
        EXPECT_EQ(fs::path(named->path).parent_path().parent_path(), data.path() / "attachments") << requested;
    }
    for (const std::string refused : {"a\tb.png", "dir/new\nline", "next\u0085line", "del\x7f"}) {
        EXPECT_EQ(write_attachment_file(data.path(), refused, "bytes").error(),
                  "The attachment file name contains invalid characters.")
            << refused;
    }
    // The count equals the number of accepted names, so the four refused ones made no directory.
    EXPECT_EQ(attachment_directories(data.path()), std::size(cases));
}

TEST(AttachmentFile, StoresEachSaveAsAPrivateFileInADirectoryOfItsOwn) {
    TempDir data;
    auto first = write_attachment_file(data.path(), "shot.png", "first");
    auto second = write_attachment_file(data.path(), "shot.png", "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(testing::read_file(first->path), "first");
    EXPECT_EQ(testing::read_file(second->path), "second");
    // This is the form of a random UUID: the third group starts with version 4, and the fourth
    // with 8, 9, a or b for the variant.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(fs::path(first->path).parent_path().filename().string(), uuid));
    struct stat status {};
    ASSERT_EQ(::stat(first->path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // Empty content is a valid attachment and not an error.
    auto empty = write_attachment_file(data.path(), "empty", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(fs::file_size(empty->path), 0u);
}

TEST(AttachmentFile, ThirtyTwoMebibytesAreStoredAndOneByteMoreIsRefused) {
    TempDir data;
    const std::string limit(kMaxAttachmentBytes, 'x');
    auto stored = write_attachment_file(data.path(), "big", limit);
    ASSERT_TRUE(stored);
    EXPECT_EQ(fs::file_size(stored->path), kMaxAttachmentBytes);
    EXPECT_EQ(write_attachment_file(data.path(), "bigger", limit + "x").error(),
              "Clipboard content exceeds 32 MB. Save it as a file, then copy it from the file manager.");
    // The one directory belongs to the accepted file.
    EXPECT_EQ(attachment_directories(data.path()), 1u);
}

TEST(AttachmentFile, AFailedSaveLeavesNoDirectoryBehind) {
    TempDir data;
    // 300 bytes exceed the 255 that Linux file systems commonly allow for a name, so it is the
    // system that refuses the file. The directory meant for it must be gone afterwards.
    EXPECT_EQ(write_attachment_file(data.path(), std::string(300, 'n'), "bytes").error(),
              "File name too long (os error 36)");
    EXPECT_EQ(attachment_directories(data.path()), 0u);

    // A regular file in place of the data directory makes creating anything beneath it fail with
    // the system's own error.
    testing::write_file(data.path() / "not-a-directory", "");
    EXPECT_EQ(write_attachment_file(data.path() / "not-a-directory", "a", "bytes").error(),
              "Not a directory (os error 20)");
}

}  // namespace
}  // namespace veltrane::media
