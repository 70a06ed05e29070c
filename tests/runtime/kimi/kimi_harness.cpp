/*
 * Plays the agent's side of a connection over two pipes: tests read what the connection writes
 * from one and send agent lines through the other, where the real reader picks them up. Recorded
 * output events are joined back into JSON lines, for one run or for the whole log. Time limits run
 * on a clock that moves only when a test advances it, while waits for the other side use real
 * time. Shutdown has a fixed order: agent output, reader, connection.
 */
#include "runtime/kimi/kimi_harness.hpp"

#include "runtime/native/native_test_support.hpp"
#include "runtime/start_request.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;
namespace {

constexpr auto kPatience = std::chrono::seconds(10);
constexpr std::size_t kMaxTestLine = 8 * 1024 * 1024;

// A pipe holds far less than the 4 MiB lines some tests send, so a write can block until the
// reader makes room and may take only part of the bytes.
void write_fully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "the fake agent could not write";
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// An empty run_id selects every run. Text after the last newline is dropped, and without a newline
// nothing is left, because npos + 1 wraps to 0.
std::vector<Json> split_lines(const std::vector<RuntimeEvent>& events, std::string_view run_id = {}) {
    std::string joined;
    for (const auto& event : events) {
        if (event.kind == RuntimeEventKind::stdout_ && (run_id.empty() || event.run_id == run_id)) joined += event.text;
    }
    // A line cut into several events may be only partly recorded yet.
    joined.resize(joined.rfind('\n') + 1);
    return veltrane::testing::parse_output_lines(joined);
}

}  // namespace

RuntimeEventSink LineCollector::sink() { return log_.sink(); }

std::vector<Json> LineCollector::lines() { return split_lines(log_.events()); }

std::vector<Json> LineCollector::lines_of_run(std::string_view run_id) { return split_lines(log_.events(), run_id); }

std::vector<Json> LineCollector::wait_for_lines(std::size_t count) {
    // Counts complete lines and not events, since one line may arrive in several events.
    const bool arrived = log_.wait_for([&](const auto& events) { return split_lines(events).size() >= count; }, kPatience);
    EXPECT_TRUE(arrived) << "only " << lines().size() << " lines";
    return lines();
}

std::vector<Json> LineCollector::of_type(std::string_view type) {
    std::vector<Json> matching;
    for (auto& line : lines()) {
        // lines() returns a fresh vector, so moving from it leaves the log as it was.
        if (line.value("type", "") == type) matching.push_back(std::move(line));
    }
    return matching;
}

StartRequest kimi_request(const std::string& patch) {
    const Json kimi = {{"runtime", {{"id", "kimi"}, {"name", "Kimi"}, {"executable", "kimi"}, {"adapter", "kimi"}}},
                       {"directory", "/work/project"},
                       {"prompt", "Fix the bug"}};
    return start_request(kimi, patch);
}

KimiHarness::KimiHarness(const std::string& request_patch) : request(kimi_request(request_patch)) {
    // Index 0 is the reading end and index 1 the writing end. The harness keeps to_agent[0] and
    // from_agent[1], and the connection and its reader get the other two.
    int to_agent[2];
    int from_agent[2];
    EXPECT_EQ(::pipe2(to_agent, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_agent, O_CLOEXEC), 0);
    ::fcntl(to_agent[1], F_SETFL, O_NONBLOCK);  // as a child's standard input is
    agent_reads_ = std::make_unique<core::LineReader>(core::UniqueFd(to_agent[0]));
    agent_input_ = core::UniqueFd(from_agent[1]);

    auto turn = open_turn(data_.path(), request, output.sink());
    EXPECT_TRUE(turn);
    // The clock captures this harness, so the connection must not outlive it.
    connection = std::make_shared<KimiAcpConnection>(
        core::UniqueFd(to_agent[1]), *turn, data_.path(),
        [this] { return clock_start_ + std::chrono::milliseconds(clock_offset_.load()); });
    auto reader = start_agent_reader(connection, core::UniqueFd(from_agent[0]), kReaderRules);
    EXPECT_TRUE(reader);
    if (reader) reader_ = std::move(*reader);
}

KimiHarness::~KimiHarness() {
    agent_input_.reset();  // the reader meets the end of the agent's output
    // The reader was given the connection too, so it is finished before the connection is
    // released.
    reader_.finish(kPatience);
    connection.reset();
}

Json KimiHarness::next_message() {
    // A missing message is recorded as a failure and returned as null, so a test does not hang.
    const auto read = agent_reads_->next(kMaxTestLine, core::WaitLimit::after(kPatience));
    if (read.status != core::LineReader::Status::line) {
        ADD_FAILURE() << "the connection wrote no further message";
        return nullptr;
    }
    EXPECT_EQ(read.line.back(), '\n');
    auto parsed = core::parse_json(read.line);
    EXPECT_TRUE(parsed) << read.line;
    return parsed ? *parsed : Json();
}

std::vector<Json> KimiHarness::remaining_messages() {
    // The reading below ends only when the agent's input closes, so the connection has to go
    // first. No prompt can be sent afterwards.
    close_agent_output();
    join_reader();
    connection.reset();  // the last holder: the agent's input closes
    std::vector<Json> messages;
    for (;;) {
        const auto read = agent_reads_->next(kMaxTestLine, core::WaitLimit::after(kPatience));
        if (read.status != core::LineReader::Status::line) break;
        // An unreadable line is kept as a placeholder, so a check for no messages still fails on
        // it.
        messages.push_back(core::parse_json(read.line).value_or(Json("unparsable")));
    }
    return messages;
}

void KimiHarness::send(const Json& message) { send_raw(core::write_json_compact(message) + "\n"); }

void KimiHarness::send_raw(std::string_view bytes) { write_fully(agent_input_.get(), bytes); }

void KimiHarness::close_agent_output() { agent_input_.reset(); }

// The id is not compared with any request, which lets tests send wrong ones.
void KimiHarness::reply(const Json& id, const Json& result) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

Json init_result() {
    return {{"protocolVersion", 1},
            {"agentInfo", {{"name", "Kimi Code CLI"}, {"version", "1.0.0"}}},
            {"agentCapabilities", {{"loadSession", true}, {"sessionCapabilities", {{"close", Json::object()}}}}}};
}

Json session_result(std::string session_id) {
    return {{"sessionId", std::move(session_id)},
            {"modes",
             {{"currentModeId", "default"},
              {"availableModes", Json::array({{{"id", "default"}}, {{"id", "yolo"}}})}}}};
}

// Returns the unanswered prompt request. It suits only requests without a model or an effort,
// since those add further steps after set_mode.
Json KimiHarness::open_session(const Json& session, const Json& init) {
    reply(next_message()["id"], init);
    reply(next_message()["id"], session);
    const Json mode = next_message();
    reply(mode["id"], Json::object());
    return next_message();
}

void KimiHarness::join_reader() { reader_.finish(kPatience); }

NativeTurnOutcome KimiHarness::wait_outcome() {
    NativeTurnOutcome outcome;
    EXPECT_TRUE(eventually([&] {
        outcome = connection->poll_outcome();
        return !std::holds_alternative<TurnStillRunning>(outcome);
    })) << "the turn did not end";
    return outcome;
}

// Returns an empty string when the turn did not fail, which then differs from the expected text.
std::string KimiHarness::wait_failure() {
    const auto outcome = wait_outcome();
    if (const auto* failed = std::get_if<TurnFailed>(&outcome)) return failed->message;
    return "";
}

TurnHandle KimiHarness::next_turn(const std::string& run_id, const std::string& patch) {
    StartRequest next = kimi_request(patch);
    // Set after the patch, so run_id wins over one in the patch. The output is shared between runs
    // and told apart by this id.
    next.run_id = run_id;
    auto turn = open_turn(data_.path(), std::move(next), output.sink());
    EXPECT_TRUE(turn);
    return *turn;
}

}  // namespace veltrane::testing
