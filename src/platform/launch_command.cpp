/*
 * Reads the executable's path and arguments from /proc at start-up and can later exec a command
 * over the running process. The record sits behind one mutex and is handed out as a copy.
 * `replace_process` works on the command it is given and does not consult the record itself.
 */
#include "platform/launch_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/text.hpp"
#include "core/thread_annotations.hpp"

namespace veltrane::platform {

namespace {

core::Mutex recorded_mutex;
LaunchCommand recorded GUARDED_BY(recorded_mutex);

std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text.size()) {
        // Each argument ends in a NUL: "a\0b\0" gives a and b. Without a last NUL, `end` is npos
        // and substr takes the rest.
        const std::size_t end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

// Every descriptor beyond the standard ones closes on exec, whoever opened it.
void close_other_descriptors_on_exec() {
#ifdef SYS_close_range
    // Marks descriptors instead of closing them, so they still work if exec fails. Where the call
    // fails, the loop below marks them one by one.
    constexpr unsigned kCloseRangeCloexec = 1U << 2;
    if (::syscall(SYS_close_range, 3U, UINT_MAX, kCloseRangeCloexec) == 0) return;
#endif
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

}  // namespace

void record_launch_command() {
    std::error_code error;
    // A failed read leaves the path empty, which `replace_process` refuses.
    LaunchCommand command{std::filesystem::read_symlink("/proc/self/exe", error).string(), own_arguments()};
    core::MutexLock lock(recorded_mutex);
    recorded = std::move(command);
}

LaunchCommand recorded_launch_command() {
    core::MutexLock lock(recorded_mutex);
    return recorded;
}

std::string replace_process(const LaunchCommand& command) {
    if (command.executable.empty()) return "the executable's path was not recorded at start-up";
    std::vector<char*> argv;
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    // Programs expect a name in argv[0], so the path stands in when there are no arguments.
    if (argv.empty()) argv.push_back(const_cast<char*>(command.executable.c_str()));
    argv.push_back(nullptr);

    // exec discards unwritten stdio buffers.
    std::fflush(nullptr);
    close_other_descriptors_on_exec();
    sigset_t none, previous;
    // The signal mask survives exec, so signals blocked in this thread would stay blocked in the
    // new program.
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, &previous);
    ::execv(command.executable.c_str(), argv.data());
    // Saved before a later call can change errno.
    const int failure = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return core::os_error_text(failure);
}

}  // namespace veltrane::platform
