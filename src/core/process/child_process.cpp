#include "core/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <thread>

#include "core/process/descendants.hpp"
#include "core/text.hpp"

extern char** environ;

namespace veltrane::core {

namespace {

// Waiting for an exit: with a pidfd the wait wakes at the exit and the pause
// only bounds each poll; without one it is a plain sleep between queries.
constexpr auto kExitNoticeWait = std::chrono::milliseconds(50);
constexpr auto kExitPollPause = std::chrono::milliseconds(5);

// The inherited environment with `settings` applied: a set variable replaces
// the inherited one in place, a new one is appended.
std::vector<std::string> build_environment(const std::vector<std::pair<std::string, std::string>>& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    for (const auto& [name, value] : settings) {
        std::string text = name + "=" + value;
        bool replaced = false;
        for (auto& existing : entries) {
            if (existing.size() > name.size() && existing.compare(0, name.size(), name) == 0 &&
                existing[name.size()] == '=') {
                existing = replaced ? std::string() : text;  // a repeated inherited name is dropped
                replaced = true;
            }
        }
        if (!replaced) entries.push_back(std::move(text));
    }
    std::erase(entries, std::string());
    return entries;
}

std::optional<ExitStatus> status_from(const siginfo_t& info) {
    if (info.si_pid == 0) return std::nullopt;
    switch (info.si_code) {
        case CLD_EXITED: return ExitStatus::exit_code(info.si_status);
        case CLD_KILLED: return ExitStatus::signal(info.si_status);
        case CLD_DUMPED: return ExitStatus::signal(info.si_status, true);
        default: return std::nullopt;  // stopped or continued: not an end
    }
}

// waitid on one child, repeated when interrupted.
int wait_child(pid_t pid, siginfo_t& info, int options) {
    for (;;) {
        ::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Owns the posix_spawn attribute and action objects for one start.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        ::posix_spawnattr_init(&attr);
        ::posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// One standard stream of the child: what to put at `target` and the parent's end.
int plan_stream(SpawnSetup& setup, Stdio mode, int target, UniqueFd& parent_end, UniqueFd& child_end) {
    switch (mode) {
        case Stdio::inherit: return 0;
        case Stdio::null_device:
            return ::posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_RDWR, 0);
        case Stdio::pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
            const bool child_reads = target == STDIN_FILENO;
            child_end.reset(child_reads ? ends[0] : ends[1]);
            parent_end.reset(child_reads ? ends[1] : ends[0]);
            if (child_reads && ::fcntl(parent_end.get(), F_SETFL, O_NONBLOCK) != 0) return errno;
            return ::posix_spawn_file_actions_adddup2(&setup.actions, child_end.get(), target);
        }
    }
    return EINVAL;
}

// Every signal but SIGKILL and SIGSTOP. glibc's sigfillset leaves out the two
// real-time signals that glibc keeps for itself (32 and 33), and its
// posix_spawn sets those to "ignore" in the child unless they are in the
// default set, and an ignored signal stays ignored across exec. So their
// bits are set by hand.
void fill_default_signal_set(sigset_t& set) {
    ::sigfillset(&set);
    ::sigdelset(&set, SIGKILL);
    ::sigdelset(&set, SIGSTOP);
    constexpr int kBitsPerWord = 8 * sizeof(set.__val[0]);
    for (int number = 32; number < SIGRTMIN; ++number) {
        set.__val[(number - 1) / kBitsPerWord] |= 1UL << ((number - 1) % kBitsPerWord);
    }
}

}  // namespace

void use_agent_environment(SpawnOptions& options, std::string search_path) {
    options.set_env("NO_COLOR", "1");
    options.set_env("PATH", std::move(search_path));
}

std::string describe_exit_status(const ExitStatus& status) {
    if (status.kind == ExitStatus::Kind::exited) return fill("exit status: {}", {std::to_string(status.value)});
    std::string name;
    if (const char* abbrev = ::sigabbrev_np(status.value); abbrev != nullptr) {
        name = fill(" (SIG{})", {abbrev});
    }
    std::string text = fill("signal: {}{}", {std::to_string(status.value), name});
    if (status.core_dumped) text += " (core dumped)";
    return text;
}

ChildProcess::ChildProcess(pid_t pid, UniqueFd in, UniqueFd out, UniqueFd err)
    : pid_(pid), stdin_(std::move(in)), stdout_(std::move(out)), stderr_(std::move(err)) {}

std::expected<std::unique_ptr<ChildProcess>, int> ChildProcess::spawn(const SpawnOptions& options) {
    SpawnSetup setup;
    UniqueFd parent_in, parent_out, parent_err, child_in, child_out, child_err;
    const int planned[] = {
        plan_stream(setup, options.stdin_mode, STDIN_FILENO, parent_in, child_in),
        plan_stream(setup, options.stdout_mode, STDOUT_FILENO, parent_out, child_out),
        plan_stream(setup, options.stderr_mode, STDERR_FILENO, parent_err, child_err),
    };
    for (int error : planned) {
        if (error != 0) return std::unexpected(error);
    }
    if (options.working_directory) {
        if (int error = ::posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory->c_str());
            error != 0) {
            return std::unexpected(error);
        }
    }
    // After the streams are in place: nothing else of ours reaches the child.
    if (int error = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1); error != 0) {
        return std::unexpected(error);
    }

    sigset_t defaults, empty_mask;
    fill_default_signal_set(defaults);
    ::sigemptyset(&empty_mask);
    ::posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    ::posix_spawnattr_setsigmask(&setup.attr, &empty_mask);
    ::posix_spawnattr_setpgroup(&setup.attr, 0);
    ::posix_spawnattr_setflags(&setup.attr,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> environment = build_environment(options.environment);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = options.program;
    std::vector<std::string> arguments = options.args;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(program.data());
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (int error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
        error != 0) {
        return std::unexpected(error);
    }
    auto child = std::unique_ptr<ChildProcess>(
        new ChildProcess(pid, std::move(parent_in), std::move(parent_out), std::move(parent_err)));
    // Taken before anyone can reap, so it names this child for sure; it lets
    // wait_exit_until wake at the exit instead of polling. Optional.
    child->exit_notice_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return child;
}

ChildProcess::~ChildProcess() {
    if (!reaped()) kill_group_and_reap();
}

UniqueFd ChildProcess::take_stdin() { return std::move(stdin_); }
UniqueFd ChildProcess::take_stdout() { return std::move(stdout_); }
UniqueFd ChildProcess::take_stderr() { return std::move(stderr_); }

bool ChildProcess::reaped() const {
    core::MutexLock lock(mutex_);
    return reaped_status_.has_value();
}

bool ChildProcess::unreaped_locked() {
    if (reaped_status_) return false;
    siginfo_t info;
    if (wait_child(pid_, info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // Reaped behind our back: the id is no longer ours to signal.
        reaped_status_ = ExitStatus::signal(SIGKILL);
        return false;
    }
    return true;
}

std::expected<std::optional<ExitStatus>, int> ChildProcess::poll_exit() {
    core::MutexLock lock(mutex_);
    if (reaped_status_) return reaped_status_;
    siginfo_t info;
    if (int error = wait_child(pid_, info, WEXITED | WNOHANG | WNOWAIT); error != 0) return std::unexpected(error);
    return status_from(info);
}

std::optional<ExitStatus> ChildProcess::wait_exit_until(Clock::time_point deadline) {
    for (;;) {
        auto status = poll_exit();
        if (!status) return std::nullopt;
        if (*status) return *status;
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        if (exit_notice_) {
            const auto pause = std::min<Clock::duration>(kExitNoticeWait, deadline - now);
            pollfd entry{exit_notice_.get(), POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(pause).count()));
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(kExitPollPause, deadline - now));
        }
    }
}

bool ChildProcess::signal_group(int signal_number) {
    core::MutexLock lock(mutex_);
    if (pid_ <= 1 || !unreaped_locked()) return false;
    if (signal_number == SIGKILL) {
        // A child ended by force ends with what it started outside its
        // group: found now while it lives, or at the SIGTERM of its stop.
        gather_strays(pid_, pid_, strays_);
        signal_strays(strays_, SIGKILL);
    }
    return ::kill(-pid_, signal_number) == 0;
}

bool ChildProcess::terminate_group_once() {
    core::MutexLock lock(mutex_);
    if (terminate_sent_ || pid_ <= 1 || !unreaped_locked()) return false;
    terminate_sent_ = true;
    // Found while the child lives: once it has ended they belong to init.
    gather_strays(pid_, pid_, strays_);
    signal_strays(strays_, SIGTERM);
    return ::kill(-pid_, SIGTERM) == 0;
}

bool ChildProcess::signal(int signal_number) {
    core::MutexLock lock(mutex_);
    if (pid_ <= 1 || !unreaped_locked()) return false;
    return ::kill(pid_, signal_number) == 0;
}

ExitStatus ChildProcess::reap() {
    // Wait without the lock (and without reaping), so that other threads can
    // still signal the group meanwhile; then reap under the lock.
    siginfo_t info;
    std::optional<ExitStatus> seen;
    if (wait_child(pid_, info, WEXITED | WNOWAIT) == 0) seen = status_from(info);

    core::MutexLock lock(mutex_);
    if (reaped_status_) return *reaped_status_;
    if (wait_child(pid_, info, WEXITED | WNOHANG) == 0 && status_from(info)) {
        reaped_status_ = status_from(info);
    } else {
        reaped_status_ = seen.value_or(ExitStatus::signal(SIGKILL));
    }
    return *reaped_status_;
}

ExitStatus ChildProcess::kill_group_and_reap() {
    signal_group(SIGKILL);
    signal(SIGKILL);
    // SIGKILL is not refused; the bound only keeps a stuck kernel wait from
    // skipping the second group kill forever.
    wait_exit_until(Clock::now() + std::chrono::seconds(5));
    signal_group(SIGKILL);
    return reap();
}

void StopLadder::terminate(ChildProcess& child, Clock::time_point now) {
    if (terminated_at_) return;
    child.terminate_group_once();
    terminated_at_ = now;
}

void StopLadder::mark_terminated(Clock::time_point now) {
    if (!terminated_at_) terminated_at_ = now;
}

bool StopLadder::step(ChildProcess& child, Clock::time_point now) {
    if (!terminated_at_ || now - *terminated_at_ <= kill_after_) return false;
    child.signal_group(SIGKILL);
    child.signal(SIGKILL);
    return true;
}

}  // namespace veltrane::core
