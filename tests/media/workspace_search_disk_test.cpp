// The workspace search over the disk lister: the 30,000-entry boundary on a
// real tree, and a folder swapped for a link to outside while searches run.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "media/workspace_search.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void make_files(const fs::path& folder, int from, int to) {
    fs::create_directories(folder);
    for (int i = from; i < to; ++i) {
        const int fd = ::open((folder / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

TEST(WorkspaceSearchOnDisk, ThirtyThousandEntriesAreAWholeWalkAndOneMoreIsNot) {
    // The real lister on a real tree, with a clock that stands still: only
    // the entry count may cut this walk, however busy the machine is.
    SearchSystem system;
    system.now = [] { return std::chrono::steady_clock::time_point{}; };
    TempDir dir;
    const fs::path root = dir.path() / "root";
    make_files(root / "a", 0, 19'999);  // with "a" itself, 20,000 entries
    make_files(root / "b", 0, 9'999);   // with "b", 30,000
    auto whole = search_workspace_blocking({root.string()}, "f19998", system);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_FALSE(whole->truncated);
    ASSERT_EQ(whole->entries.size(), 1u);

    make_files(root / "b", 9'999, 10'000);
    auto cut = search_workspace_blocking({root.string()}, "f19998", system);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->truncated);
}

TEST(WorkspaceSearchOnDisk, AFolderSwappedForALinkIsNeverFollowed) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    const fs::path outside = dir.path() / "outside";
    testing::write_file((fs::create_directories(outside / "deeper"), outside / "escaped.txt"), "");
    testing::write_file(outside / "deeper/escaped-too.txt", "");
    fs::create_directories(root / "a/swap");
    testing::write_file(root / "a/swap/inside.txt", "");
    fs::create_symlink(outside, root / "a/link");

    std::atomic<bool> done = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        while (!done) {
            // "swap" and "link" trade places: one is the folder, the other the link.
            if (::renameat2(AT_FDCWD, (root / "a/swap").c_str(), AT_FDCWD, (root / "a/link").c_str(),
                            RENAME_EXCHANGE) == 0) {
                ++swaps;
            }
        }
    });
    int searches = 0, saw_inside = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
        auto result = search_workspace_blocking({root.string()}, "");
        ASSERT_TRUE(result) << result.error();
        ++searches;
        for (const WorkspaceEntry& entry : result->entries) {
            ASSERT_EQ(entry.name.find("escaped"), std::string::npos) << entry.path;
            ASSERT_EQ(entry.name, fs::path(entry.path).filename().string());
            if (entry.name == "inside.txt") ++saw_inside;
        }
    }
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(saw_inside, 0) << "of " << searches << " searches";
}

}  // namespace
}  // namespace veltrane::media
