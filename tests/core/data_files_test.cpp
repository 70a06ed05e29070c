/*
 * Exercises the data directory helpers against a real file system, with a fresh temporary
 * directory for each test that touches files. The tests cover which identifiers may become path
 * parts, how directories and files are created and with which modes, and what happens when
 * something else already sits at the path. Error texts are compared in full, including the Linux
 * error numbers, so a reworded message fails here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/data_files.hpp"
#include "support/test_support.hpp"

namespace veltrane::core {
namespace {

using testing::TempDir;

TEST(ValidateRecordId, AcceptsOnlyTheIdentifierAlphabet) {
    // 128 characters is the longest identifier accepted; the refused list starts one above it with
    // 129.
    const std::string accepted[] = {"a", "Task-01_x", std::string(128, 'z')};
    for (const auto& id : accepted) EXPECT_TRUE(validate_record_id(id)) << id;

    // The explicit length 3 keeps the NUL inside the last string. Without it the string would end
    // at "a", which is a valid identifier. The bytes C3 A9 are a UTF-8 letter, showing that
    // letters outside ASCII don't count.
    const std::string refused[] = {"", std::string(129, 'z'), "a.b", "a/b", "a b", "caf\xC3\xA9", "..", "a\n", std::string("a\0b", 3)};
    for (const auto& id : refused) {
        auto result = validate_record_id(id);
        ASSERT_FALSE(result) << id;
        EXPECT_EQ(result.error(), "Invalid task, run or member identifier");
    }
}

TEST(EnsurePrivateDirectory, CreatesMissingAncestorsWithMode0700) {
    TempDir temp;
    const auto leaf = temp.path() / "a" / "b" / "c";
    // None of a, b and c exists yet, so one call has to make all three levels.
    ASSERT_TRUE(ensure_private_directory(leaf));
    EXPECT_EQ(testing::file_mode(temp.path() / "a"), 0700u);
    EXPECT_EQ(testing::file_mode(leaf), 0700u);
    EXPECT_TRUE(ensure_private_directory(leaf));  // existing is fine
}

TEST(EnsurePrivateDirectory, LeavesAnExistingDirectorysModeAlone) {
    TempDir temp;
    const auto dir = temp.path() / "open";
    // mkdir's mode is cut down by the umask, so chmod sets it again. Under a umask of 077 the
    // directory would start as 0700, and the test could not tell an untouched mode from a
    // tightened one.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(ensure_private_directory(dir));
    EXPECT_EQ(testing::file_mode(dir), 0755u);
}

TEST(EnsurePrivateDirectory, ReportsAFileInTheWay) {
    TempDir temp;
    testing::write_file(temp.path() / "file", "x");
    auto result = ensure_private_directory(temp.path() / "file");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot create data directory: File exists (os error 17)");
    // The same file gives a different error by position: as the last component it is EEXIST (17),
    // as a parent it is ENOTDIR (20).
    auto below = ensure_private_directory(temp.path() / "file" / "sub");
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error(), "Cannot create data directory: Not a directory (os error 20)");
}

TEST(EnsurePrivateDirectory, ConcurrentCreationSucceedsForEveryone) {
    TempDir temp;
    const auto dir = temp.path() / "x" / "y" / "z";
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Eight threads race to make the same three levels. A thread that finds a level already made
    // by another must treat that as success. Failures are counted atomically and checked after the
    // joins.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (!ensure_private_directory(dir)) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(OpenDataFile, AppendsOrTruncatesAndKeepsExistingModes) {
    TempDir temp;
    const auto path = temp.path() / "data";
    {
        // Passing true appends and creates the file if needed; false, used further down, empties
        // it. Each block closes its descriptor before the content is read back.
        auto file = open_data_file(path, true);
        ASSERT_TRUE(file);
        ASSERT_EQ(::write(file->get(), "one", 3), 3);
    }
    EXPECT_EQ(testing::file_mode(path), 0600u);
    {
        auto file = open_data_file(path, true);
        ASSERT_TRUE(file);
        ASSERT_EQ(::write(file->get(), "two", 3), 3);
    }
    EXPECT_EQ(testing::read_file(path), "onetwo");

    ::chmod(path.c_str(), 0644);
    // Nothing is written through this handle, so the empty file shows that opening alone
    // truncates. The mode stays 0644 because 0600 applies only on creation.
    ASSERT_TRUE(open_data_file(path, false));
    EXPECT_EQ(testing::read_file(path), "");
    EXPECT_EQ(testing::file_mode(path), 0644u);
}

TEST(OpenDataFile, DoesNotCreateDirectories) {
    TempDir temp;
    auto file = open_data_file(temp.path() / "missing" / "data", true);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Cannot open data file: No such file or directory (os error 2)");
}

TEST(DataDirectoryRules, NothingPlantedBelowTheDataDirectoryIsFollowedOrWaitedFor) {
    TempDir temp;
    const auto data = temp.path() / "data";
    const auto outside = temp.path() / "outside";
    std::filesystem::create_directories(data / "traces");
    std::filesystem::create_directories(outside);
    // The link stands in the middle of traces/t/r, so checking the last component alone would miss
    // it and create r in the outside directory.
    ASSERT_EQ(::symlink(outside.c_str(), (data / "traces" / "t").c_str()), 0);
    ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((outside / "target").c_str(), (data / "link").c_str()), 0);

    EXPECT_EQ(ensure_private_directory(data, "traces/t/r").error(),
              "Cannot create data directory: " + (data / "traces" / "t").string() + " is a symbolic link (not followed)");
    EXPECT_FALSE(std::filesystem::exists(outside / "r"));
    // Opening a pipe for writing normally blocks until a reader appears, so a regression here may
    // show up as a hung test.
    EXPECT_EQ(open_data_file(data, "pipe", true).error(),
              "Cannot open data file: " + (data / "pipe").string() + " is not a regular file");
    EXPECT_EQ(open_data_file(data / "link", false).error(),
              "Cannot open data file: " + (data / "link").string() + " is a symbolic link (not followed)");
    // The link's target never existed; following the link with a creating open would have made it.
    EXPECT_FALSE(std::filesystem::exists(outside / "target"));

    ASSERT_TRUE(ensure_private_directory(data, "traces/u/r"));
    EXPECT_EQ(testing::file_mode(data / "traces" / "u" / "r"), 0700u);
    testing::write_file(data / "traces" / "file", "");
    EXPECT_EQ(ensure_private_directory(data, "traces/file").error(), "Cannot create data directory: File exists (os error 17)");
}

TEST(JoinPathOwned, IsThePlainPathJoin) {
    EXPECT_EQ(join_path_owned("/data", "traces"), "/data/traces");
    EXPECT_EQ(join_path_owned("/data/", "traces"), "/data/traces");
    // An absolute second part replaces the base, as std::filesystem's own operator does, so
    // callers must not expect the result to stay below the first path.
    EXPECT_EQ(join_path_owned("/data", "/abs"), "/abs");
}

}  // namespace
}  // namespace veltrane::core
