// The one way this application starts and ends child processes.
//
// Every child is started with posix_spawn:
//   - in a process group of its own (group id = its process id), so that
//     whatever it starts in turn can be signalled together with it;
//   - with every signal back to its default action (SIGPIPE above all, which
//     the application ignores) and an empty signal mask;
//   - with descriptors 0 to 2 as asked and every other descriptor closed;
//   - with the inherited environment plus the variables set in SpawnOptions
//     (`use_agent_environment` adds NO_COLOR=1 and the agents' PATH).
// Descriptors that this layer opens in the parent are close-on-exec; the
// parent's end of a standard-input pipe is also non-blocking, so that writes
// to it can honour a deadline (pipe_io.hpp).
//
// A ChildProcess owns its child until it has reaped it, and it is the only
// thing in the application that reaps it. Signals go to the child or its
// group only while the child has not been reaped (checked with waitid and
// WNOWAIT under the object's lock): after reaping, the process id and the
// group id may already belong to somebody else. So the pattern is always
//     poll_exit()  ->  signal_group(SIGKILL)  ->  reap()
// i.e. notice the exit without reaping, end the group while the leader is a
// zombie that still holds the group id, then reap.
//
// All member functions may be called from several threads at once (a turn's
// monitor polls while a stop command signals). Destroying a ChildProcess
// that has not been reaped kills its group and the child and reaps it, so no
// path leaves a zombie behind.
//
// Typical uses:
//   version probe:  spawn; poll_exit() every 25 ms; on exit signal_group(SIGKILL)
//                   then reap(); on time-out kill_group_and_reap().
//   agent turn:     spawn with piped stdin; write through write_all(); readers
//                   on threads (LineReader); a monitor polls poll_exit() every
//                   25 ms and walks a StopLadder when asked to stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/process/descendants.hpp"
#include "core/thread_annotations.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::core {

enum class Stdio {
    null_device,  // /dev/null, opened for reading and writing
    pipe,         // a pipe whose other end the parent takes with take_stdin() and so on
    inherit,      // the parent's own descriptor
};

struct SpawnOptions {
    std::string program;            // the file to execute; never searched for in PATH
    std::vector<std::string> args;  // the arguments after the program name
    std::optional<std::string> working_directory;  // must exist, or the start fails
    // Variables set in (or added to) the inherited environment, in order; a
    // later setting of the same name wins.
    std::vector<std::pair<std::string, std::string>> environment;
    Stdio stdin_mode = Stdio::null_device;
    Stdio stdout_mode = Stdio::pipe;
    Stdio stderr_mode = Stdio::pipe;

    void set_env(std::string name, std::string value) {
        environment.emplace_back(std::move(name), std::move(value));
    }
};

// What an agent process gets: NO_COLOR=1 and `search_path` as PATH.
void use_agent_environment(SpawnOptions& options, std::string search_path);

// How a child ended.
struct ExitStatus {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    int value = 0;  // the exit code, or the signal number
    bool core_dumped = false;

    bool success() const { return kind == Kind::exited && value == 0; }
    static ExitStatus exit_code(int code) { return {Kind::exited, code, false}; }
    static ExitStatus signal(int number, bool core = false) { return {Kind::signaled, number, core}; }
};

// "exit status: 2", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)";
// a signal without a name (a real-time signal) has no parenthesis.
std::string describe_exit_status(const ExitStatus& status);

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts a child. The error is the system error number of the failed
    // start (ENOENT, EACCES, ENOEXEC, a missing working directory...).
    [[nodiscard]] static std::expected<std::unique_ptr<ChildProcess>, int> spawn(const SpawnOptions& options);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The parent's ends of the piped streams; empty when not piped or already taken.
    UniqueFd take_stdin();
    UniqueFd take_stdout();
    UniqueFd take_stderr();

    // Has the child ended? Never blocks and never reaps: a child seen to have
    // ended stays a zombie (and its group id stays reserved) until reap().
    // The error is the system error number of a failed query.
    [[nodiscard]] std::expected<std::optional<ExitStatus>, int> poll_exit();

    // Waits until the child has ended or `deadline` has passed, without reaping.
    std::optional<ExitStatus> wait_exit_until(Clock::time_point deadline);

    // Signals the whole process group, or only the child, when the child has
    // not been reaped and its id is above 1. False when nothing was sent.
    // The group's SIGKILL, and the SIGTERM of terminate_group_once, also
    // reach the child's descendants outside its group (descendants.hpp).
    bool signal_group(int signal_number);
    bool signal(int signal_number);
    // SIGTERM to the group the first time only: a turn's own stop and the
    // application's exit may both ask, and a trap must see it once.
    bool terminate_group_once();

    // Waits for the child to end and reaps it; returns its status (the same
    // status again on later calls). Call it once the child was seen to end,
    // or after SIGKILL: it waits as long as the child lives.
    ExitStatus reap();

    // The hard end: SIGKILL to the group and to the child, wait for the child
    // to end, SIGKILL to the group once more (anything it forked meanwhile),
    // then reap.
    ExitStatus kill_group_and_reap();

    bool reaped() const;

private:
    ChildProcess(pid_t pid, UniqueFd in, UniqueFd out, UniqueFd err);
    bool unreaped_locked() REQUIRES(mutex_);

    const pid_t pid_;
    UniqueFd stdin_, stdout_, stderr_;
    UniqueFd exit_notice_;  // a pidfd when the kernel has them
    mutable core::Mutex mutex_;  // guards reaping against signalling and the fields below
    std::optional<ExitStatus> reaped_status_ GUARDED_BY(mutex_);
    bool lost_ GUARDED_BY(mutex_) = false;  // somebody else reaped the child (never expected)
    bool terminate_sent_ GUARDED_BY(mutex_) = false;
    // Descendants outside the group, found at a SIGTERM or SIGKILL to the
    // group while the child lived: later SIGKILLs reach them too.
    std::vector<StrayProcess> strays_ GUARDED_BY(mutex_);
};

// The stop ladder of a child: terminate() sends SIGTERM to the group once
// (terminate_group_once);
// each step() afterwards sends SIGKILL to the group and to the child once
// more than `kill_after` has passed since that SIGTERM. Callers drive it from
// their polling loop and reap when poll_exit() reports the end.
class StopLadder {
public:
    using Clock = std::chrono::steady_clock;

    explicit StopLadder(std::chrono::milliseconds kill_after) : kill_after_(kill_after) {}

    // SIGTERM to the group unless already sent; notes the time either way.
    void terminate(ChildProcess& child, Clock::time_point now);
    // Notes a stop without sending SIGTERM (for a path that killed at once).
    void mark_terminated(Clock::time_point now);
    // SIGKILL to group and child when the grace has passed; true when sent.
    bool step(ChildProcess& child, Clock::time_point now);

    bool terminated() const { return terminated_at_.has_value(); }

private:
    std::chrono::milliseconds kill_after_;
    std::optional<Clock::time_point> terminated_at_;
};

}  // namespace veltrane::core
