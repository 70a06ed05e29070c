// A ClaudeConnection talking to a Claude Code child process: the fake
// script (tests/runtime/claude/fake_claude.mjs) or the real tool.
//
// What the connection writes goes through a relay pipe that the test drains
// itself (pump), so a test knows exactly what was written up to any point:
// writes are complete when an operation returns, and nothing reaches the
// fake before the test pumps. Every wait pumps while it waits.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/claude/claude_connection.hpp"
#include "runtime/claude/claude_permission_profile.hpp"
#include "runtime/native/native_test_support.hpp"
#include "runtime/start_request.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::claude;

using core::Json;
using namespace std::chrono_literals;

inline constexpr auto kGenerousWait = 60s;

inline StartRequest claude_request(std::string prompt) {
    return start_request(Json{
        {"runtime", {{"id", "claude"}, {"name", "Claude Code"}, {"executable", ""}, {"adapter", "claude"}}},
        {"prompt", std::move(prompt)},
    });
}

inline StartRequest plan_mode(StartRequest request) {
    request.runtime.permissions = RuntimePermissions{};
    request.runtime.permissions->set(ClaudePermissions{}).mode = "plan";
    return request;
}

}  // namespace veltrane::testing

namespace veltrane::runtime {
inline bool operator==(const TurnStillRunning&, const TurnStillRunning&) { return true; }
inline bool operator==(const TurnCompleted&, const TurnCompleted&) { return true; }
inline bool operator==(const TurnFailed& a, const TurnFailed& b) { return a.message == b.message; }
inline void PrintTo(const NativeTurnOutcome& outcome, std::ostream* out) {
    if (std::holds_alternative<TurnStillRunning>(outcome)) *out << "still running";
    if (std::holds_alternative<TurnCompleted>(outcome)) *out << "completed";
    if (const auto* failed = std::get_if<TurnFailed>(&outcome)) *out << "failed \"" << failed->message << "\"";
}
}  // namespace veltrane::runtime

namespace veltrane::testing {
using namespace ::veltrane::runtime;

inline bool has_type(const Json& line, std::string_view type) {
    return line.is_object() && line.contains("type") && line["type"] == type;
}

class ClaudeChild {
public:
    // Starts `options.program` with its standard input and output piped.
    ClaudeChild(core::SpawnOptions options, StartRequest first_turn) {
        ::signal(SIGPIPE, SIG_IGN);
        options.stdin_mode = core::Stdio::pipe;
        options.stdout_mode = core::Stdio::pipe;
        options.stderr_mode = core::Stdio::inherit;
        auto child = core::ChildProcess::spawn(options);
        if (!child) throw std::runtime_error("cannot start " + options.program);
        child_ = std::move(*child);
        child_stdin_ = child_->take_stdin();

        int relay[2];
        if (::pipe2(relay, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        relay_out_ = core::UniqueFd(relay[0]);
        connection_ = std::make_shared<ClaudeConnection>(core::UniqueFd(relay[1]), turn_for(std::move(first_turn)));
        auto reader = start_agent_reader(connection_, child_->take_stdout(), ::veltrane::runtime::claude::kReaderRules);
        if (!reader) throw std::runtime_error(reader.error());
        reader_ = std::move(*reader);
    }

    ~ClaudeChild() {
        child_->kill_group_and_reap();
        reader_.finish();
    }

    ClaudeConnection& connection() { return *connection_; }

    // A turn of this connection; its output joins output().
    TurnHandle turn_for(StartRequest request) {
        return turns_.emplace_back(std::make_unique<testing::RecordedTurn>(std::move(request)))->turn;
    }

    // Hands what the connection wrote to the fake, keeping each line.
    void pump() {
        for (;;) {
            auto chunk = core::read_some(relay_out_.get(), 65536, core::WaitLimit::after(0ms));
            if (chunk.bytes.empty()) return;
            pending_ += chunk.bytes;
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                written_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
            ASSERT_TRUE(core::write_all(child_stdin_.get(), chunk.bytes, core::WaitLimit::after(kGenerousWait)));
        }
    }

    // Every line the connection wrote so far, as text.
    const std::vector<std::string>& written() {
        pump();
        return written_;
    }
    std::vector<Json> written_values() {
        std::vector<Json> values;
        for (const auto& line : written()) values.push_back(*core::parse_json(line));
        return values;
    }

    // The complete output lines of every turn so far, in order.
    std::vector<std::string> output_texts() {
        std::string joined;
        for (const auto& turn : turns_) joined += turn->joined_text();
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = joined.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(joined.substr(start, end - start));
        }
        return lines;
    }
    std::vector<Json> output() {
        std::vector<Json> values;
        for (const auto& line : output_texts()) values.push_back(*core::parse_json(line));
        return values;
    }
    std::vector<Json> output_of_type(std::string_view type) {
        std::vector<Json> values;
        for (auto& line : output()) {
            if (has_type(line, type)) values.push_back(std::move(line));
        }
        return values;
    }

    // Waits until `done` holds, pumping the fake's output meanwhile; false after the generous limit.
    bool wait_until(const std::function<bool()>& done) {
        return eventually(
            [&] {
                pump();
                return done();
            },
            kGenerousWait);
    }
    // Waits until the output holds `count` lines of `type`.
    void wait_for_output(std::string_view type, std::size_t count = 1) {
        ASSERT_TRUE(wait_until([&] { return output_of_type(type).size() >= count; }))
            << "no " << count << " output lines of type " << type;
    }
    // Waits until the fake has received `count` messages of `type` (the
    // fake echoes what it reads).
    void wait_for_received(std::string_view type, std::size_t count = 1) {
        ASSERT_TRUE(wait_until([&] {
            std::size_t seen = 0;
            for (const auto& line : output_of_type("fake_received")) seen += has_type(line["line"], type) ? 1 : 0;
            return seen >= count;
        })) << "the fake did not receive " << count << " messages of type " << type;
    }
    NativeTurnOutcome wait_outcome() {
        NativeTurnOutcome outcome;
        EXPECT_TRUE(wait_until([&] {
            outcome = connection_->poll_outcome();
            return !ClaudeConnection::running(outcome);
        })) << "no turn outcome";
        return outcome;
    }

private:
    std::vector<std::unique_ptr<testing::RecordedTurn>> turns_;
    std::unique_ptr<core::ChildProcess> child_;
    core::UniqueFd child_stdin_;
    core::UniqueFd relay_out_;
    std::string pending_;
    std::vector<std::string> written_;
    std::shared_ptr<ClaudeConnection> connection_;
    ReaderThread reader_;
};

inline core::SpawnOptions fake_claude(std::vector<std::string> arguments = {}) {
    core::SpawnOptions options;
    options.program = std::string(VELTRANE_TEST_DIR) + "/runtime/claude/fake_claude.mjs";
    options.args = std::move(arguments);
    return options;
}

// The fake Claude Code with its command-line options ("--init=...", "--session=...").
class FakeClaude : public ClaudeChild {
public:
    explicit FakeClaude(StartRequest first_turn, std::vector<std::string> arguments = {})
        : ClaudeChild(fake_claude(std::move(arguments)), std::move(first_turn)) {}
};

}  // namespace veltrane::testing
