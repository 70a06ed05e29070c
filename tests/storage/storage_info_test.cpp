/*
 * Checks the directory size walk on real temporary trees, both directly through
 * storage_directory_size and through storage_info_blocking, which wraps the same total in JSON or
 * hands back the system's error text. The tests settle what counts towards the total, which faults
 * end a walk, and which are passed over because the tree changes underneath it. The permission
 * test forks and gives up root, so it needs to start with the right to change user and group.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/text.hpp"
#include "storage/storage_info.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(StorageDirectorySize, CountsFileLengthsOnceForEachNameAndNeverFollowsLinks) {
    TempDir outside, temp;
    write_file(outside.path() / "big", std::string(50'000, 'b'));
    fs::create_directories(outside.path() / "dir");
    write_file(outside.path() / "dir" / "inside", std::string(7'000, 'i'));
    EXPECT_EQ(storage_directory_size(temp.path()), 0u);

    // The total is the 1000 bytes of the one regular file. Following the links would add 50,000
    // and 7,000, and the pipe and the directories themselves add nothing.
    fs::create_directories(temp.path() / "a" / "b");
    write_file(temp.path() / "a" / "b" / "file", std::string(1000, 'x'));
    fs::create_symlink(outside.path() / "big", temp.path() / "link-to-file");
    fs::create_directory_symlink(outside.path() / "dir", temp.path() / "link-to-dir");
    ASSERT_EQ(::mkfifo((temp.path() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(storage_directory_size(temp.path()), 1000u);

    // A hard link is a second name for the same data, yet it counts again: 1000 + 1000.
    fs::create_hard_link(temp.path() / "a" / "b" / "file", temp.path() / "second-name");
    EXPECT_EQ(storage_directory_size(temp.path()), 2000u);
}

TEST(StorageDirectorySize, AMissingDirectoryFailsWithTheSystemsText) {
    TempDir temp;
    auto info = storage_info_blocking(temp.path() / "missing");
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "No such file or directory (os error 2)");
}

TEST(StorageDirectorySize, ASubdirectoryThatMayNotBeListedFailsTheWalk) {
    TempDir temp;
    // The unprivileged child must be able to enter and list the top directory, so that the refusal
    // comes from "closed" and not from the root of the walk.
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(temp.path() / "closed");
    fs::permissions(temp.path() / "closed", fs::perms::none);
    // Root may list anything: the walk runs as an unprivileged user in a child.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process would no longer have the right to
        // change it. Exit code 2 tells a failed switch from a wrong answer, which is 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto info = storage_info_blocking(temp.path());
        ::_exit(!info && info.error() == "Permission denied (os error 13)" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StorageDirectorySize, EntriesRemovedDuringTheWalkAreSkipped) {
    TempDir temp;
    const auto dir = temp.path() / "churn";
    fs::create_directories(dir);
    for (int i = 0; i < 5000; ++i) write_file(dir / ("f" + std::to_string(i)), "x");
    std::atomic<bool> done{false};
    std::thread remover([&] {
        for (int i = 0; i < 5000; ++i) fs::remove(dir / ("f" + std::to_string(i)));
        done = true;
    });
    int failures = 0;
    // Walks run back to back until the last file is gone, so many of them meet names that vanish
    // between being listed and being examined.
    while (!done) {
        if (!storage_directory_size(temp.path())) ++failures;
    }
    remover.join();
    EXPECT_EQ(failures, 0);
}

TEST(StorageInfo, AnswersThePathAsHeldAndTheBytesAsANumber) {
    TempDir temp;
    write_file(temp.path() / "f", "12345");
    auto info = storage_info_blocking(temp.path());
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(*info, core::fill(R"({"path":"{}","bytes":5})", {temp.path().string()}));
}

}  // namespace
}  // namespace veltrane::storage
