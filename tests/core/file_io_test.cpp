#include "core/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/data_files.hpp"
#include "core/unique_fd.hpp"
#include "support/test_support.hpp"

namespace veltrane::core {
namespace {

using testing::TempDir;

TEST(ReadWholeFile, ReadsWhatWriteAllWroteAndSaysWhyItCannot) {
    TempDir temp;
    const auto path = temp.path() / "data";
    const std::string content(200000, 'x');  // more than one read's buffer
    {
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        ASSERT_TRUE(write_all(file.get(), content));
        ASSERT_TRUE(sync_file(file.get()));
    }
    EXPECT_EQ(read_whole_file(path), content);
    EXPECT_EQ(read_whole_file(temp.path() / "absent").error(), ENOENT);

    const auto link = temp.path() / "link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(read_whole_file(link), content);
    EXPECT_EQ(read_whole_file(link, FinalLink::refuse).error(), ELOOP);
}

TEST(ReplaceDataFile, LeavesOnlyTheNewPrivateFile) {
    TempDir temp;
    const auto path = temp.path() / "record.json";
    ASSERT_TRUE(replace_data_file(path, "old"));
    ASSERT_TRUE(replace_data_file(path, "new"));
    EXPECT_EQ(read_whole_file(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    EXPECT_FALSE(replace_data_file(temp.path() / "missing" / "record.json", "x"));
}

TEST(TracePath, OneFilePerMemberInItsRunsDirectory) {
    EXPECT_EQ(trace_path("/data", "task-1", "run_2", "member3"), "/data/traces/task-1/run_2/member3.jsonl");
}

}  // namespace
}  // namespace veltrane::core
