/*
 * Runs real shell scripts as children and real pipes through the process and pipe helpers, and
 * judges the outcome by what the kernel reports. A typical test starts a script, takes its output
 * stream, reads a first line to learn that the script has got that far, and only then signals or
 * stops it. Reaping is the turning point: until then the child's pid and group id stay reserved
 * and can be signalled, afterwards signalling is refused. Waits have deadlines, so a hang shows up
 * as a failure. Some tests change the state of the whole test process, such as its environment or
 * its handling of SIGPIPE.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"
#include "support/test_support.hpp"

namespace veltrane::core {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

SpawnOptions shell_command(const std::string& script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

// Reports a failed spawn as a test failure and returns null without ending the test, since a fatal
// assertion cannot be used in a function that returns a value. Callers must check the pointer
// before they use it.
std::unique_ptr<ChildProcess> start(const SpawnOptions& options) {
    auto child = ChildProcess::spawn(options);
    if (!child) ADD_FAILURE() << "spawn failed: " << child.error();
    return child ? std::move(*child) : nullptr;
}

// Everything the child writes on standard output, then its reaped status.
std::pair<std::string, ExitStatus> run_to_end(const SpawnOptions& options) {
    auto child = start(options);
    if (!child) return {};
    UniqueFd out = child->take_stdout();
    // Output is read to its end before the child is reaped, because a child that fills the pipe
    // cannot exit until somebody reads it.
    std::string text = read_up_to(out.get(), 1 << 20, WaitLimit::after(10s)).bytes;
    return {text, child->reap()};
}

// Asks the kernel whether pid is still an unreaped child. WNOHANG makes the call succeed at once
// for a running child, and WNOWAIT leaves the status of an ended one in place, so asking never
// reaps. After the reap the call fails.
bool still_a_child(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(ChildProcess, PipesOutputAndReportsTheExitStatus) {
    auto child = start(shell_command("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(child);
    UniqueFd out = child->take_stdout(), err = child->take_stderr();
    EXPECT_FALSE(child->take_stdout());  // taken once
    // Reading the two streams one after the other works because three bytes fit in a pipe; a child
    // that filled standard error first would block.
    EXPECT_EQ(read_up_to(out.get(), 100, WaitLimit::after(10s)).bytes, "out");
    EXPECT_EQ(read_up_to(err.get(), 100, WaitLimit::after(10s)).bytes, "err");
    const ExitStatus status = child->reap();
    EXPECT_EQ(status.kind, ExitStatus::Kind::exited);
    EXPECT_EQ(status.value, 3);
    EXPECT_EQ(child->reap().value, 3);  // the same status again
}

TEST(ChildProcess, SetsVariablesOverTheInheritedEnvironment) {
    ::setenv("VELTRANE_PROBE_VAR", "inherited", 1);
    ::setenv("NO_COLOR", "0", 1);
    // The first line shows the values the child sees. The count from grep then shows that NO_COLOR
    // occurs once, so the inherited entry was replaced and not merely joined by a second one.
    SpawnOptions options = shell_command(
        "echo \"$VELTRANE_PROBE_VAR|$NO_COLOR|$PATH|$HOME\"; env | grep -c '^NO_COLOR='");
    options.set_env("VELTRANE_PROBE_VAR", "set");
    use_agent_environment(options, "/usr/bin:/bin");
    const char* home = std::getenv("HOME");
    EXPECT_EQ(run_to_end(options).first,
              std::string("set|1|/usr/bin:/bin|") + (home ? home : "") + "\n1\n");
}

TEST(ChildProcess, StartsCleanInAGroupOfItsOwn) {
    // What the application does to itself must not reach its children.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
    ASSERT_GE(leaked, 0);
    // dup2 leaves close-on-exec off on the copy, so descriptor 57 would reach the child unless
    // spawn closes it. Being far above the low numbers, it also shows that closing does not stop
    // at the first gap.
    ASSERT_EQ(::dup2(leaked, 57), 57);

    // grep reads its own status, which speaks for the shell too, because ignored and blocked
    // signals are inherited across fork and exec.
    auto child = start(shell_command(
        "grep -E '^(SigIgn|SigBlk)' /proc/self/status; ls /proc/self/fd | tr '\\n' ' '; read line"));
    ASSERT_TRUE(child);
    // A process whose group id equals its own pid is the leader of that group.
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    UniqueFd out = child->take_stdout();
    const std::string text = read_up_to(out.get(), 4096, WaitLimit::after(10s)).bytes;
    // Both lines are bit masks in hex with one bit for each signal, so all zeros mean that neither
    // the ignored SIGPIPE nor the blocked SIGUSR1 came through.
    EXPECT_NE(text.find("SigIgn:\t0000000000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
    // ls lists its own descriptors: the three streams and the directory it reads.
    EXPECT_NE(text.find("\n0 1 2 3 "), std::string::npos) << text;
    child->reap();
    ::close(57);
    ::close(leaked);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
}

TEST(ChildProcess, AFailedStartGivesTheSystemError) {
    TempDir dir;
    // One file lacks the permission to execute; the other has it but is in no format the kernel
    // can run.
    const auto plain = dir.path() / "plain", garbage = dir.path() / "garbage";
    testing::write_file(plain, "#!/bin/sh\n");
    testing::write_file(garbage, std::string("\x7f\x01\x02 not a program", 18));
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);

    struct Case {
        std::string program;
        std::optional<std::string> working_directory;
        int error;
    };
    // In the last row the program exists, so ENOENT can only come from the working directory.
    const std::vector<Case> cases = {
        {(dir.path() / "missing").string(), std::nullopt, ENOENT},
        {plain.string(), std::nullopt, EACCES},
        {garbage.string(), std::nullopt, ENOEXEC},
        {"/bin/true", (dir.path() / "no-such-dir").string(), ENOENT},
    };
    for (const auto& c : cases) {
        SpawnOptions options;
        options.program = c.program;
        options.working_directory = c.working_directory;
        auto child = ChildProcess::spawn(options);
        ASSERT_FALSE(child) << c.program;
        // The exec or the directory change fails on the child's side, yet the error number arrives
        // from spawn itself and not as an exit status to be decoded later.
        EXPECT_EQ(child.error(), c.error) << c.program;
    }
}

TEST(ChildProcess, RunsInTheGivenWorkingDirectory) {
    TempDir dir;
    SpawnOptions options = shell_command("pwd");
    options.working_directory = dir.path().string();
    // The temporary path may lead through a symbolic link, while pwd prints the resolved
    // directory, so the expected path is resolved as well.
    EXPECT_EQ(run_to_end(options).first, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ExitStatusText, DescribesExitsAndSignals) {
    EXPECT_EQ(describe_exit_status(ExitStatus::exit_code(0)), "exit status: 0");
    EXPECT_EQ(describe_exit_status(ExitStatus::exit_code(2)), "exit status: 2");
    EXPECT_EQ(describe_exit_status(ExitStatus::signal(9)), "signal: 9 (SIGKILL)");
    EXPECT_EQ(describe_exit_status(ExitStatus::signal(15)), "signal: 15 (SIGTERM)");
    EXPECT_EQ(describe_exit_status(ExitStatus::signal(11, true)), "signal: 11 (SIGSEGV) (core dumped)");
    // Real-time signals have no name to print. The number is computed because SIGRTMIN is only
    // known at run time.
    EXPECT_EQ(describe_exit_status(ExitStatus::signal(SIGRTMIN + 2)), "signal: " + std::to_string(SIGRTMIN + 2));
}

TEST(ChildProcess, ReportsDeathBySignal) {
    // $$ is the shell's own pid, so the script kills itself.
    EXPECT_EQ(run_to_end(shell_command("kill -9 $$")).second.value, 9);
    EXPECT_EQ(run_to_end(shell_command("kill -9 $$")).second.kind, ExitStatus::Kind::signaled);
}

TEST(ChildProcess, SignalsTheGroupOnlyUntilTheLeaderIsReaped) {
    // A shell running a script has no job control, so the background sleep stays in the shell's
    // group and a signal to the group reaches both. $! is the pid of the sleep.
    auto child = start(shell_command("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(child);
    LineReader lines(child->take_stdout());
    const auto line = lines.next(64, WaitLimit::after(10s));
    ASSERT_EQ(line.status, LineReader::Status::line);
    const pid_t grandchild = std::atoi(line.line.c_str());
    // atoi gives 0 for text that is no number, and this stops the test before such a value is
    // taken for a pid.
    ASSERT_GT(grandchild, 1);

    EXPECT_TRUE(child->signal_group(SIGKILL));
    // Waits for the end without reaping, which is what lets the checks below look at the state in
    // between.
    const auto ended = child->wait_exit_until(std::chrono::steady_clock::now() + 10s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value, SIGKILL);
    // Seen to have ended but not reaped: still ours, and its group id is still reserved.
    EXPECT_TRUE(still_a_child(child->pid()));
    // Signal 0 delivers nothing and only asks whether the group can still be signalled.
    EXPECT_TRUE(child->signal_group(0));

    child->reap();
    EXPECT_TRUE(child->reaped());
    EXPECT_FALSE(still_a_child(child->pid()));
    // Once the child is reaped the kernel may give its pid and group id to strangers, so both
    // calls must refuse without sending anything.
    EXPECT_FALSE(child->signal_group(SIGKILL));
    EXPECT_FALSE(child->signal(SIGKILL));
    EXPECT_TRUE(testing::process_has_ended(grandchild));
}

TEST(ChildProcess, KillGroupAndReapEndsTheWholeGroup) {
    // An ignored signal stays ignored in the processes a shell starts, so SIGTERM would end
    // neither the shell nor the sleep; only SIGKILL can.
    auto child = start(shell_command("trap '' TERM; sleep 30 & echo $!; wait"));
    ASSERT_TRUE(child);
    LineReader lines(child->take_stdout());
    const pid_t grandchild = std::atoi(lines.next(64, WaitLimit::after(10s)).line.c_str());
    EXPECT_EQ(child->kill_group_and_reap().value, SIGKILL);
    EXPECT_FALSE(still_a_child(child->pid()));
    EXPECT_TRUE(testing::process_has_ended(grandchild));
}

TEST(ChildProcess, AForcedEndReachesWhatTheChildStartedOutsideItsGroup) {
    // The child starts a command in a session of its own that ignores
    // SIGTERM, with a child of its own; both print their pids.
    const std::string detached = "setsid sh -c 'trap \"\" TERM; sleep 30 & echo $!; echo $$; wait' & ";
    struct Case {
        std::string name;
        std::string script;
        bool stop_first;  // a stop's SIGTERM, obeyed by the child, before the group's SIGKILL
    };
    const Case cases[] = {
        {"killed at once", "trap '' TERM; " + detached + "wait", false},
        {"stopped, then its group killed", detached + "trap 'exit 0' TERM; while :; do sleep 0.05; done", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start(shell_command(c.script));
        ASSERT_TRUE(child);
        LineReader lines(child->take_stdout());
        std::vector<pid_t> strays;
        // Having both pids also proves that the detached session is running with its trap set
        // before anything is stopped.
        for (int i = 0; i < 2; ++i) strays.push_back(std::atoi(lines.next(64, WaitLimit::after(10s)).line.c_str()));
        if (c.stop_first) {
            EXPECT_TRUE(child->terminate_group_once());
            // Only the child obeys the SIGTERM; the detached pair must still be found after their
            // parent has exited, when they can no longer be reached through it.
            ASSERT_TRUE(child->wait_exit_until(ChildProcess::Clock::now() + 10s));
            child->signal_group(SIGKILL);  // as a turn's runner does once its agent has ended
            child->reap();
        } else {
            child->kill_group_and_reap();
        }
        for (const pid_t pid : strays) {
            EXPECT_TRUE(testing::process_has_ended(pid)) << pid;
            ::kill(pid, SIGKILL);  // nothing left behind when it failed
        }
    }
}

TEST(ChildProcess, DestroyingAnUnreapedChildKillsAndReapsIt) {
    pid_t pid = 0;
    {
        auto child = start(shell_command("sleep 30"));
        ASSERT_TRUE(child);
        pid = child->pid();
    }
    EXPECT_FALSE(still_a_child(pid));
    // A second proof by another call: waitpid fails with ECHILD when there is nothing left to
    // collect, so the child was reaped and not only killed.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StopLadder, TerminatesThenKillsAfterTheGrace) {
    struct Case {
        std::string script;
        int expected_signal;
        bool kill_sent;
    };
    // Each script prints "ready" when it can be signalled; in the second the trap is set before
    // that, so SIGTERM cannot arrive too early and end it. The first dies of SIGTERM within the
    // grace, the second has to wait for SIGKILL.
    const std::vector<Case> cases = {
        {"echo ready; sleep 30", SIGTERM, false},
        {"trap '' TERM; echo ready; while :; do sleep 1; done", SIGKILL, true},
    };
    for (const auto& c : cases) {
        auto child = start(shell_command(c.script));
        ASSERT_TRUE(child);
        LineReader lines(child->take_stdout());
        ASSERT_EQ(lines.next(64, WaitLimit::after(10s)).status, LineReader::Status::line);

        StopLadder ladder(100ms);
        bool kill_sent = false;
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        std::optional<ExitStatus> ended;
        while (!ended && std::chrono::steady_clock::now() < give_up) {
            const auto now = std::chrono::steady_clock::now();
            // Asked again on every pass, about 10 ms apart. Only the first request may start the
            // 100 ms grace: if each one restarted it, the grace would never run out and the second
            // script would never be killed.
            ladder.terminate(*child, now);
            // step stands to the left of the || so that it runs on every pass, even after it has
            // reported the kill.
            kill_sent = ladder.step(*child, now) || kill_sent;
            // A failed poll counts as "not ended yet", so a lasting error ends at the give_up time
            // and fails the assertion below.
            ended = child->poll_exit().value_or(std::nullopt);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(ended) << c.script;
        EXPECT_EQ(ended->value, c.expected_signal) << c.script;
        EXPECT_EQ(kill_sent, c.kill_sent) << c.script;
        child->reap();
    }
}

TEST(StopLadder, TheGroupGetsItsSigtermOnceWhoeverAsks) {
    // A trap that survives SIGTERM shows every one that reaches the group.
    auto child = start(shell_command("trap 'echo term' TERM; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(child);
    LineReader lines(child->take_stdout());
    ASSERT_EQ(lines.next(64, WaitLimit::after(10s)).status, LineReader::Status::line);

    EXPECT_TRUE(child->terminate_group_once());
    const auto first = lines.next(64, WaitLimit::after(10s));
    ASSERT_EQ(first.status, LineReader::Status::line);
    // The turn's own ladder asking after the exit already did sends nothing.
    StopLadder ladder(60s);
    ladder.terminate(*child, std::chrono::steady_clock::now());
    EXPECT_FALSE(child->terminate_group_once());
    // 300 ms cover several passes of the 0.05 second loop, time enough for a second "term" to be
    // printed.
    EXPECT_NE(lines.next(64, WaitLimit::after(300ms)).status, LineReader::Status::line);
    child->kill_group_and_reap();
}

TEST(ChildProcess, SignallingWhileAnotherThreadReapsIsSafe) {
    // The overlap depends on timing, so the race is run twenty times.
    for (int round = 0; round < 20; ++round) {
        auto child = start(shell_command("sleep 0.01"));
        ASSERT_TRUE(child);
        std::atomic<bool> done{false};
        std::vector<std::thread> signallers;
        for (int i = 0; i < 3; ++i) {
            signallers.emplace_back([&] {
                while (!done.load()) {
                    // Signal 0 exercises the same path as a real signal without ending the child,
                    // which must finish by itself.
                    child->signal_group(0);
                    child->signal(0);
                    (void)child->poll_exit();
                }
            });
        }
        std::thread reaper([&] {
            while (!child->poll_exit().value_or(std::nullopt)) std::this_thread::sleep_for(1ms);
            child->reap();
        });
        // The flag is raised only after the reaper has finished, so the signallers keep calling
        // before, during and after the reap. The threads are joined before child goes out of
        // scope, since they use it by reference.
        reaper.join();
        done.store(true);
        for (auto& thread : signallers) thread.join();
        EXPECT_FALSE(child->signal_group(0));
    }
}

// ---- pipes ----

struct Pipe {
    // Each end closes on its own; resetting write is how a test gives its reader the end of the
    // stream.
    UniqueFd read, write;
    Pipe() {
        int ends[2];
        // Close-on-exec keeps a spawned child from inheriting the write end and holding the stream
        // open.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
    }
};

TEST(ReadUpTo, EndsAtTheLimitTheDeadlineOrTheEndOfStream) {
    Pipe pipe;
    const std::string data(10000, 'x');
    // 10000 bytes fit in a Linux pipe's default buffer, so this write does not block although
    // nobody is reading yet.
    ASSERT_EQ(::write(pipe.write.get(), data.data(), data.size()), 10000);

    ReadResult limited = read_up_to(pipe.read.get(), 4096, WaitLimit::after(5s));
    EXPECT_EQ(limited.end, ReadEnd::limit);
    EXPECT_EQ(limited.bytes.size(), 4096u);

    // The writer stays open and silent: what is there is kept, then the deadline ends it.
    ReadResult timed = read_up_to(pipe.read.get(), 1 << 20, WaitLimit::after(100ms));
    EXPECT_EQ(timed.end, ReadEnd::timed_out);
    // Stopping at the limit loses nothing: the 5904 bytes left over from the first read are all
    // here.
    EXPECT_EQ(timed.bytes.size(), 10000u - 4096u);

    // Data already there is taken even when the deadline has passed.
    ASSERT_EQ(::write(pipe.write.get(), "late", 4), 4);
    pipe.write.reset();
    ReadResult late = read_up_to(pipe.read.get(), 100, WaitLimit::until(std::chrono::steady_clock::now() - 1s));
    EXPECT_EQ(late.bytes, "late");
    // The writer is closed and "late" has been taken, so the end of the stream is reported at once
    // and not after the wait.
    EXPECT_EQ(read_up_to(pipe.read.get(), 100, WaitLimit::after(5s)).end, ReadEnd::end_of_stream);
}

TEST(ReadSome, StopsWhenTheFlagIsRaised) {
    Pipe pipe;
    std::atomic<bool> stop{false};
    // The pause lets the read settle into its wait first. The write end stays open and silent, so
    // nothing but the flag can end that read.
    std::thread raiser([&] {
        std::this_thread::sleep_for(50ms);
        stop.store(true);
    });
    const ReadResult read = read_some(pipe.read.get(), 100, WaitLimit::until_stopped(stop));
    raiser.join();
    EXPECT_EQ(read.end, ReadEnd::stopped);
    EXPECT_TRUE(read.bytes.empty());
}

TEST(LineReader, SplitsLinesWithinTheLimit) {
    struct Case {
        std::string input;
        std::size_t max;
        std::vector<std::string> expected;  // "<too long>" marks a refused line
    };
    // The limit of 16 includes the line feed: 15 letters and a line feed pass, 16 letters and a
    // line feed make 17 and are refused. At the end of the stream 16 letters alone pass, because
    // no line feed follows.
    const std::vector<Case> cases = {
        {"a\nbc\nlast", 16, {"a\n", "bc\n", "last"}},
        {"\n\nx\n", 16, {"\n", "\n", "x\n"}},
        {std::string(15, 'a') + "\n", 16, {std::string(15, 'a') + "\n"}},  // exactly the limit with its line feed
        {std::string(16, 'a') + "\n", 16, {"<too long>"}},                 // one byte more
        {std::string(16, 'a'), 16, {std::string(16, 'a')}},                // the last line needs no line feed
        {std::string(40, 'a'), 16, {"<too long>"}},
        {"", 16, {}},
        {"a long line\nb\n", 16, {"a long line\n", "b\n"}},  // a line that takes the buffer leaves what follows
        {"a\na long line\n", 16, {"a\n", "a long line\n"}},
    };
    // Lines handed out as strings or as the buffers they were read into,
    // read in small chunks (lines cross reads) and in one large one.
    for (const auto& c : cases) {
        for (const bool as_buffer : {false, true}) {
            // With chunks of 4 the 12 bytes of "a long line\n" need at least three reads; with
            // 4096 one read can bring several lines, and the rest must be kept for the next call.
            for (const std::size_t chunk : {4, 4096}) {
                Pipe pipe;
                ASSERT_EQ(::write(pipe.write.get(), c.input.data(), c.input.size()),
                          static_cast<ssize_t>(c.input.size()));
                // Closed before reading starts, so a last line without a line feed is handed out
                // at the end of the stream and not held back until the deadline.
                pipe.write.reset();
                LineReader reader(std::move(pipe.read), chunk);
                std::vector<std::string> got;
                for (;;) {
                    LineReader::Status status;
                    if (as_buffer) {
                        const auto result = reader.next_buffer(c.max, WaitLimit::after(5s));
                        status = result.status;
                        // The view points into the buffer that result owns, so it is copied into a
                        // string before result goes away.
                        if (status == LineReader::Status::line) got.emplace_back(result.line.view());
                    } else {
                        const auto result = reader.next(c.max, WaitLimit::after(5s));
                        status = result.status;
                        if (status == LineReader::Status::line) got.push_back(result.line);
                    }
                    if (status == LineReader::Status::line) continue;
                    if (status == LineReader::Status::too_long) got.push_back("<too long>");
                    // A line that is too long ends the reading, so "<too long>" can only be the
                    // last entry. A time-out also ends the loop and shows up as missing lines.
                    break;
                }
                EXPECT_EQ(got, c.expected) << c.input << " buffer " << as_buffer << " chunk " << chunk;
            }
        }
    }
}

TEST(LineReader, KeepsAPartialLineAcrossATimeOut) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.write.get(), "par", 3), 3);
    LineReader reader(std::move(pipe.read));
    // The three bytes have already left the pipe, so the reader itself must hold them for the next
    // call.
    EXPECT_EQ(reader.next(100, WaitLimit::after(50ms)).status, LineReader::Status::timed_out);
    ASSERT_EQ(::write(pipe.write.get(), "tial\n", 5), 5);
    const auto line = reader.next(100, WaitLimit::after(5s));
    EXPECT_EQ(line.status, LineReader::Status::line);
    EXPECT_EQ(line.line, "partial\n");
}

TEST(WriteAll, HonoursItsDeadlineAndReportsAGoneReader) {
    ::signal(SIGPIPE, SIG_IGN);
    // Standard input has to be asked for as a pipe before the start, or take_stdin would have no
    // end to hand out.
    auto child = start([] {
        SpawnOptions options = shell_command("sleep 30");
        options.stdin_mode = Stdio::pipe;
        return options;
    }());
    ASSERT_TRUE(child);
    UniqueFd in = child->take_stdin();
    const std::string big(1 << 20, 'x');  // far more than a pipe holds; nobody reads it
    const auto stuck = write_all(in.get(), big, WaitLimit::after(200ms));
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error().end, WriteEnd::timed_out);
    // The error carries how much was written, and the pipe took some bytes before it filled, so a
    // caller can tell a partial write from none.
    EXPECT_GT(stuck.error().written, 0u);

    // The sleep may be a process of its own that also holds the read end. Killing the whole group
    // closes the last reader, and only then does a write fail with EPIPE. The ignored SIGPIPE
    // keeps that write from ending the test process.
    child->kill_group_and_reap();
    const auto gone = write_all(in.get(), "hello\n", WaitLimit::after(5s));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().end, WriteEnd::error);
    EXPECT_EQ(gone.error().error, EPIPE);
}

TEST(WriteAll, DeliversToAReadingChild) {
    SpawnOptions options = shell_command("cat");
    options.stdin_mode = Stdio::pipe;
    auto child = start(options);
    ASSERT_TRUE(child);
    UniqueFd in = child->take_stdin(), out = child->take_stdout();
    std::string received;
    // cat writes back what it reads, so its output must be drained during the write. Otherwise cat
    // blocks on its full output pipe, stops reading, and write_all waits until its deadline.
    std::thread reader([&] { received = read_up_to(out.get(), 1 << 20, WaitLimit::after(10s)).bytes; });
    const std::string message(300000, 'm');  // several pipe buffers
    EXPECT_TRUE(write_all(in.get(), message, WaitLimit::after(10s)));
    // cat ends only when its input does. Closing comes before the join because the reader waits
    // for cat's output to end; in the other order it would sit out its 10 seconds.
    in.reset();
    reader.join();
    EXPECT_EQ(received, message);
    EXPECT_TRUE(child->reap().success());
}

}  // namespace
}  // namespace veltrane::core
