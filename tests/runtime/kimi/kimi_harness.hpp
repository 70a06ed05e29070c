// A Kimi connection wired to a scripted fake ACP agent over two pipes: the
// test reads what the connection writes and answers line by line, and sees
// the synthetic lines that reach the turn's trace.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/turn.hpp"
#include "support/event_log.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;

using core::Json;

// Every line the connection recorded as stdout, across turns, in order.
class LineCollector {
public:
    RuntimeEventSink sink();
    std::vector<Json> lines();
    // Waits (generously) until at least `count` lines were recorded.
    std::vector<Json> wait_for_lines(std::size_t count);
    // The recorded lines of one type.
    std::vector<Json> of_type(std::string_view type);
    // Events of one turn (by run id) only.
    std::vector<Json> lines_of_run(std::string_view run_id);

private:
    veltrane::testing::EventLog log_;
};

// A fresh kimi turn request; `patch` is a JSON merge patch over it.
StartRequest kimi_request(const std::string& patch = "{}");

// A Kimi Code CLI's initialize result, with loadSession and close.
Json init_result();
// A session result offering the "default" and "yolo" modes.
Json session_result(std::string session_id = "sess-1");

class KimiHarness {
public:
    explicit KimiHarness(const std::string& request_patch = "{}");
    ~KimiHarness();

    // The next message the connection wrote to the agent (fails the test
    // and answers null when none comes within ten seconds).
    Json next_message();
    // Ends the agent's output, then answers everything the connection wrote
    // until it let go of the agent's input.
    std::vector<Json> remaining_messages();
    void send(const Json& message);
    void send_raw(std::string_view bytes);
    void close_agent_output();

    // Answers the request `id` with `result`.
    void reply(const Json& id, const Json& result);
    // initialize, the session and session/set_mode answered; the prompt
    // request is returned.
    Json open_session(const Json& session = session_result(), const Json& init = init_result());

    // Waits until the reader thread has ended and the connection let go of
    // it. Only for tests that end the connection.
    void join_reader();
    // The current turn's outcome, waiting until it is no longer "running".
    NativeTurnOutcome wait_outcome();
    // The failure text of the finished turn, or "" when it did not fail.
    std::string wait_failure();

    // A later turn of the same member.
    TurnHandle next_turn(const std::string& run_id, const std::string& patch = "{}");

    void advance_clock(std::chrono::milliseconds by) { clock_offset_ += by.count(); }

    const std::filesystem::path& data_dir() const { return data_.path(); }
    std::shared_ptr<KimiAcpConnection> connection;
    LineCollector output;
    StartRequest request;

private:
    veltrane::testing::TempDir data_;
    // The connection's clock stands still unless the test moves it.
    const std::chrono::steady_clock::time_point clock_start_ = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> clock_offset_{0};
    core::UniqueFd agent_input_;   // the agent side: what it sends
    std::unique_ptr<core::LineReader> agent_reads_;
    ReaderThread reader_;
};

// Run options that put Kimi's permissions in manual mode.
inline const std::string kManual = R"({"runtime":{"permissions":{"kimi":{"mode":"manual"}}}})";

}  // namespace veltrane::testing
