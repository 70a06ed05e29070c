// Starting the process again in place of itself: the recorded executable and
// arguments come back, with no blocked signal and no inherited descriptor.
// The test program restarts itself in a forked child; started again with
// VELTRANE_RESTART_PROBE set, it only reports how it was started.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/launch_command.hpp"
#include "support/test_support.hpp"

namespace veltrane::platform {
namespace {

namespace fs = std::filesystem;

// The report: executable, blocked-signal mask, open descriptors, then the arguments; one per line.
const bool kStartedAsProbe = [] {
    const char* report = std::getenv("VELTRANE_RESTART_PROBE");
    if (report == nullptr) return false;
    std::string descriptors;  // first, while the listing's own is the only one opened here
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2 && fs::exists(entry.path())) descriptors += std::to_string(fd) + ' ';
    }
    std::ostringstream out;
    out << fs::read_symlink("/proc/self/exe").string() << '\n';
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) out << line << '\n';
    }
    out << "fds: " << descriptors << '\n';
    record_launch_command();
    for (const auto& arg : recorded_launch_command().args) out << arg << '\n';
    std::ofstream(report) << out.str();
    std::_Exit(0);
}();

TEST(LaunchCommand, TheRecordedCommandStartsAgainInPlaceOfTheProcess) {
    record_launch_command();
    const LaunchCommand recorded = recorded_launch_command();
    EXPECT_EQ(recorded.executable, fs::read_symlink("/proc/self/exe").string());
    ASSERT_FALSE(recorded.args.empty());

    testing::TempDir dir;
    const fs::path report = dir.path() / "report";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::setenv("VELTRANE_RESTART_PROBE", report.c_str(), 1);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        int leaked[2];
        if (::pipe(leaked) != 0) std::_Exit(3);  // inheritable on purpose
        replace_process(recorded);
        std::_Exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::ostringstream expected;
    expected << recorded.executable << '\n' << "SigBlk:\t0000000000000000\n" << "fds: 3 \n";  // the listing's own
    for (const auto& arg : recorded.args) expected << arg << '\n';
    EXPECT_EQ(testing::read_file(report), expected.str());
}

TEST(LaunchCommand, AFailedReplacementLeavesTheProcessAsItWas) {
    EXPECT_EQ(replace_process({}), "the executable's path was not recorded at start-up");

    sigset_t blocked, now;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    EXPECT_EQ(replace_process({"/nonexistent/veltrane", {"veltrane"}}), "No such file or directory (os error 2)");
    ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGUSR2));
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
}

}  // namespace
}  // namespace veltrane::platform
