// The lock that keeps a second application off a data directory when no
// session bus can tell it that one already runs.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/instance_lock.hpp"
#include "support/test_support.hpp"

namespace veltrane::platform {
namespace {

namespace fs = std::filesystem;

// Takes the lock on temporary directories and checks the descriptor or the error that
// lock_instance hands back. The first test holds the lock, is refused a second one and gets it
// again after reset. The second makes the opening itself fail, through a link and through a
// missing directory.
TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    testing::TempDir dir;
    auto first = lock_instance(dir.path());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(::fcntl(first->get(), F_GETFD) & FD_CLOEXEC);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / kInstanceLockFileName).c_str(), &info), 0);
    // The mask drops the file type and keeps the set-id, sticky and permission bits, so nothing
    // beyond owner read and write may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The same process asks twice: a lock owned by the process, as fcntl's F_SETLK gives, would be
    // granted again here.
    auto second = lock_instance(dir.path());
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().held_by_another);
    EXPECT_EQ(second.error().message, (dir.path() / kInstanceLockFileName).string());

    first->reset();
    EXPECT_TRUE(lock_instance(dir.path()));
}

TEST(InstanceLock, RefusesWhatIsNotItsOwnFile) {
    testing::TempDir dir;
    // The link's target does not exist; an open with O_CREAT that followed the link would create
    // it, which the exists check below rules out.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / kInstanceLockFileName);
    auto through_link = lock_instance(dir.path());
    ASSERT_FALSE(through_link);
    EXPECT_FALSE(through_link.error().held_by_another);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

    auto missing_dir = lock_instance(dir.path() / "missing");
    ASSERT_FALSE(missing_dir);
    EXPECT_EQ(missing_dir.error().message,
              "Cannot open " + (dir.path() / "missing" / kInstanceLockFileName).string() +
                  ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace veltrane::platform
