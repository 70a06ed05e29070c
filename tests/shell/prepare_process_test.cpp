// The process entry's preparation: closed standard streams end up on
// /dev/null (so nothing the process opens later takes descriptor 1 and
// receives its output), open ones are left alone, and a write to a pipe
// whose reader is gone fails instead of ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "shell/setup.hpp"

namespace veltrane::shell {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Runs in a child process; its exit status is the number of the first failed check.
[[noreturn]] void close_and_prepare(const std::vector<int>& closed) {
    struct stat dev_null{}, open_before[3]{};
    if (::stat("/dev/null", &dev_null) != 0) ::_exit(10);
    for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &open_before[fd]);
    for (const int fd : closed) ::close(fd);

    prepare_process();

    for (int fd = 0; fd <= 2; ++fd) {
        struct stat now{};
        if (::fstat(fd, &now) != 0) ::_exit(11);
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        if (!same_file(now, was_closed ? dev_null : open_before[fd])) ::_exit(12);
        if (was_closed && (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) ::_exit(13);
    }
    if (::write(STDOUT_FILENO, "x", 1) != 1) ::_exit(14);

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) ::_exit(15);
    ::close(pipe_fds[0]);
    if (::write(pipe_fds[1], "x", 1) != -1 || errno != EPIPE) ::_exit(16);
    ::_exit(0);
}

TEST(PrepareProcess, ClosedStandardStreamsLandOnDevNullAndDeadPipesFailWrites) {
    const std::vector<std::vector<int>> cases = {{0, 1, 2}, {1}, {0, 2}, {}};
    for (const auto& closed : cases) {
        EXPECT_EXIT(close_and_prepare(closed), ::testing::ExitedWithCode(0), "") << "closed: " << closed.size();
    }
}

}  // namespace
}  // namespace veltrane::shell
