// A Pi connection over a real child process (a fake peer script or the
// real tool), with the output lines of its turns collected and a polling
// loop standing in for the run manager's monitor.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/process/child_process.hpp"
#include "runtime/pi/pi_rpc_connection.hpp"
#include "runtime/start_request.hpp"
#include "runtime/turn.hpp"
#include "discovery/search_path.hpp"
#include "support/event_log.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::pi;

// Every stdout event of every turn, joined back into lines.
class OutputLog {
public:
    // Turns opened by the harness all emit into this one log, so lines and counts add up over the
    // whole conversation and are not reset by a new turn.
    RuntimeEventSink sink();

    // Parsed output lines so far (a line still incomplete is left out).
    std::vector<core::Json> lines() const;
    std::vector<core::Json> lines_of_type(std::string_view type) const;
    // Commands the fake peer echoed as received, of one type ("" for all).
    std::vector<core::Json> received(std::string_view command_type = "") const;

    // Waits up to `limit` until `ready` holds for the lines; false on time-out.
    bool wait_for(const std::function<bool(const std::vector<core::Json>&)>& ready,
                  std::chrono::milliseconds limit = std::chrono::seconds(90)) const;
    // `count` is a total since the log began, not a number of new lines. To wait for a second
    // turn's line of a type that the first turn already produced once, ask for 2.
    bool wait_for_type(std::string_view type, std::size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(90)) const;
    bool wait_for_received(std::string_view command_type, std::size_t count = 1) const;

private:
    // The complete output lines among `events`.
    static std::vector<core::Json> lines_in(const std::vector<RuntimeEvent>& events);
    static std::vector<core::Json> of_type(std::vector<core::Json> lines, std::string_view type);
    static std::vector<core::Json> received_in(std::vector<core::Json> lines, std::string_view command_type);

    veltrane::testing::EventLog log_;
};

std::string outcome_text(const NativeTurnOutcome& outcome);  // "completed", "running" or the failure text

// Starts the peer process, a connection writing to its stdin and a reader thread feeding its
// stdout to that connection; the first turn begins in the constructor. Tests then act on the
// connection and watch the log, and wait_outcome() drives the polling. The destructor kills the
// process before it finishes the reader.
class PiHarness {
public:
    PiHarness(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& environment, StartRequest request,
              PiRpcTimings timings = {});
    ~PiHarness();

    PiRpcConnection& connection() { return *connection_; }
    OutputLog& log() { return log_; }
    core::ChildProcess& child() { return *child_; }

    // A later turn of the conversation.
    TurnHandle turn_for(StartRequest request);

    // Polls like the monitor, every 25 ms, until the turn has an outcome.
    std::string wait_outcome(std::chrono::milliseconds limit = std::chrono::seconds(90));

private:
    // The order of the members matters: the directory and the log are needed as soon as the
    // constructor opens the first turn, and they are destroyed last, after the reader and the
    // connection that emit into them.
    veltrane::testing::TempDir data_;
    OutputLog log_;
    std::unique_ptr<core::ChildProcess> child_;
    std::shared_ptr<PiRpcConnection> connection_;
    ReaderThread reader_;
};

// The Node executable the fake peers run on.
std::string node_program();
std::string fake_pi_script();

// A Pi run request for the tests: runtime "pi" with `args`, working directory `directory`.
StartRequest pi_request(std::string prompt, std::vector<std::string> args = {}, std::string directory = "/tmp");

// ---- definitions ----

inline RuntimeEventSink OutputLog::sink() { return log_.sink(); }

// Joins the stdout texts before cutting, because an event may end in the middle of a line. Events
// of other kinds are left out, so they cannot break a line apart.
inline std::vector<core::Json> OutputLog::lines_in(const std::vector<RuntimeEvent>& events) {
    std::string text;
    for (const auto& event : events) {
        if (event.kind == RuntimeEventKind::stdout_) text += event.text;
    }
    std::vector<core::Json> lines;
    std::size_t start = 0;
    // For the text "7\n[1,2]\n{" the first line feed is at 1 and gives "7", the second is at 7 and
    // gives "[1,2]"; the search from 8 finds none, so "{" waits for a later call with more events.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        auto value = core::parse_json(std::string_view(text).substr(start, end - start));
        // A complete line that is not JSON fails the test but does not stop it. The message is cut
        // to 200 characters because some peers send lines of megabytes.
        EXPECT_TRUE(value) << text.substr(start, std::min<std::size_t>(end - start, 200));
        if (value) lines.push_back(std::move(*value));
    }
    return lines;
}

inline std::vector<core::Json> OutputLog::of_type(std::vector<core::Json> lines, std::string_view type) {
    std::vector<core::Json> found;
    for (auto& line : lines) {
        // The object check must come first: value() throws on other JSON kinds, and peers may send
        // bare numbers or arrays as lines.
        if (line.is_object() && line.value("type", "") == type) found.push_back(std::move(line));
    }
    return found;
}

// Unwraps the peer's echoes, giving the commands themselves in the order in which the peer
// reported them. This is how tests see what was really written to the process.
inline std::vector<core::Json> OutputLog::received_in(std::vector<core::Json> lines, std::string_view command_type) {
    std::vector<core::Json> found;
    for (auto& line : of_type(std::move(lines), "fake.received")) {
        if (command_type.empty() || line["command"].value("type", "") == command_type) found.push_back(line["command"]);
    }
    return found;
}

inline std::vector<core::Json> OutputLog::lines() const { return lines_in(log_.events()); }

inline std::vector<core::Json> OutputLog::lines_of_type(std::string_view type) const { return of_type(lines(), type); }

inline std::vector<core::Json> OutputLog::received(std::string_view command_type) const {
    return received_in(lines(), command_type);
}

inline bool OutputLog::wait_for(const std::function<bool(const std::vector<core::Json>&)>& ready,
                                std::chrono::milliseconds limit) const {
    // Each look joins and parses the whole log again, so the condition sees all lines so far and
    // may test order and totals, not just the newest event.
    return log_.wait_for([&](const std::vector<RuntimeEvent>& events) { return ready(lines_in(events)); }, limit);
}

inline bool OutputLog::wait_for_type(std::string_view type, std::size_t count, std::chrono::milliseconds limit) const {
    return wait_for([&](const std::vector<core::Json>& lines) { return of_type(lines, type).size() >= count; }, limit);
}

inline bool OutputLog::wait_for_received(std::string_view command_type, std::size_t count) const {
    return wait_for(
        [&](const std::vector<core::Json>& lines) { return received_in(lines, command_type).size() >= count; });
}

inline std::string outcome_text(const NativeTurnOutcome& outcome) {
    if (std::holds_alternative<TurnStillRunning>(outcome)) return "running";
    if (std::holds_alternative<TurnCompleted>(outcome)) return "completed";
    return std::get<TurnFailed>(outcome).message;
}

// Spawns the peer, then creates the connection, then starts the reader, as each step needs the one
// before. `program` and `args` alone decide what is run; the executable and arguments inside the
// request are not used for spawning here.
inline PiHarness::PiHarness(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            StartRequest request, PiRpcTimings timings) {
    core::SpawnOptions options;
    options.program = program;
    options.args = args;
    // Read here because the request is moved away when the first turn is opened below.
    options.working_directory = request.directory;
    options.environment = environment;
    options.stdin_mode = core::Stdio::pipe;
    // The peer's error output goes straight to the test's own, where a crash of the script can be
    // read.
    options.stderr_mode = core::Stdio::inherit;
    auto child = core::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("cannot start " + program);
    child_ = std::move(*child);
    connection_ = PiRpcConnection::create(child_->take_stdin(), turn_for(std::move(request)), std::move(timings));
    auto reader = start_agent_reader(connection_, child_->take_stdout(), ::veltrane::runtime::pi::kReaderRules);
    if (!reader) throw std::runtime_error(reader.error());
    reader_ = std::move(*reader);
}

// Killing the whole group first closes the peer's end of the pipe, so the reader comes to the end
// of its input instead of waiting for a peer that may stay silent for good.
inline PiHarness::~PiHarness() {
    child_->kill_group_and_reap();
    reader_.finish();
}

inline TurnHandle PiHarness::turn_for(StartRequest request) {
    auto turn = open_turn(data_.path(), std::move(request), log_.sink());
    if (!turn) throw std::runtime_error(turn.error());
    return *turn;
}

// The last polled outcome is kept outside the lambda so that it can be turned into text
// afterwards. On time-out a distinct sentence is returned, which shows up in the caller's
// comparison rather than hanging the test.
inline std::string PiHarness::wait_outcome(std::chrono::milliseconds limit) {
    NativeTurnOutcome outcome = TurnStillRunning{};
    const bool ended = veltrane::testing::eventually(
        [&] {
            outcome = connection_->poll_outcome();
            return !std::holds_alternative<TurnStillRunning>(outcome);
        },
        limit);
    return ended ? outcome_text(outcome) : "still running after the test's limit";
}

inline std::string node_program() {
    auto node = discovery::resolve_runtime_executable("node");
    return node ? *node : "/usr/bin/node";
}

inline std::string fake_pi_script() { return std::string(VELTRANE_TEST_DIR) + "/runtime/pi/fake_pi.mjs"; }

// Carries no session id; tests that resume a conversation set it on the result. The "pi"
// executable is only a name here, since the harness is told separately which program to run.
inline StartRequest pi_request(std::string prompt, std::vector<std::string> args, std::string directory) {
    return start_request(core::Json{
        {"runtime", {{"id", "pi"}, {"name", "Pi"}, {"executable", "pi"}, {"adapter", "pi"}, {"args", std::move(args)}}},
        {"directory", std::move(directory)},
        {"prompt", std::move(prompt)},
    });
}

}  // namespace veltrane::testing
