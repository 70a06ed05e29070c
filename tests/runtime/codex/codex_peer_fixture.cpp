/*
 * Runs a Codex connection against a real child process, which for a JSON script is a node program
 * playing the app server. The constructor spawns the child, gives its stdin to the connection and
 * its stdout to a reader that feeds the connection. Tests then poll the outcome, read the lines a
 * turn recorded, or read the child's log of what it received. Turns are indexed in the order they
 * were handed over, starting with the constructor's.
 */
#include "runtime/codex/codex_peer_fixture.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "discovery/search_path.hpp"
#include "runtime/launch_fixture.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::codex;

using core::Json;

std::vector<Json> CodexPeer::lines_of(std::size_t index, std::string_view type) {
    std::vector<Json> found;
    for (auto& line : turn(index).output_lines()) {
        if (line.value("type", "") == type || line.value("method", "") == type) found.push_back(std::move(line));
    }
    return found;
}

PeerCommand fake_peer(const Json& script, const std::filesystem::path& log) {
    auto node = discovery::resolve_runtime_executable("node");
    EXPECT_TRUE(node) << "node is needed for the fake app server";
    return PeerCommand{node.value_or("node"),
                       {std::string(VELTRANE_TEST_DIR) + "/runtime/codex/fake_app_server.js"},
                       {{"FAKE_CODEX_SCRIPT", core::write_json_compact(script)}, {"FAKE_CODEX_LOG", log.string()}}};
}

CodexPeer::CodexPeer(const StartRequest& request, const std::function<PeerCommand(const std::filesystem::path&)>& command)
    : log_(dir_.path() / "sent.log") {
    ::signal(SIGPIPE, SIG_IGN);  // as the application does: a write to a gone peer fails instead
    const PeerCommand peer = command(dir_.path());
    core::SpawnOptions options;
    options.program = peer.program;
    options.args = peer.args;
    options.environment = peer.environment;
    options.working_directory = peer.working_directory;
    options.stdin_mode = core::Stdio::pipe;
    options.stdout_mode = core::Stdio::pipe;
    options.stderr_mode = core::Stdio::inherit;
    auto child = core::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("cannot start " + peer.program + ": " + std::to_string(child.error()));
    child_ = std::move(*child);

    // Held by pointer, so a record keeps its address when later prompts make the vector grow.
    turns_.push_back(std::make_unique<RecordedTurn>(request));
    connection_ = std::make_shared<CodexAppServerConnection>(child_->take_stdin(), turns_.back()->turn);
    // The connection has to exist first, as the reader delivers the child's output to it.
    auto reader = start_agent_reader(connection_, child_->take_stdout(), kReaderRules);
    if (!reader) throw std::runtime_error(reader.error());
    reader_ = std::move(*reader);
}

// The file name must match the one log_ was given, or sent() would find nothing. Capturing script
// by reference works because the other constructor calls the function before it returns.
CodexPeer::CodexPeer(const StartRequest& request, const Json& script)
    : CodexPeer(request, [&script](const std::filesystem::path& dir) { return fake_peer(script, dir / "sent.log"); }) {}

CodexPeer::~CodexPeer() { stop(); }

void CodexPeer::stop() {
    // Killing the child first closes its end of stdout, so the reader can reach the end of the
    // stream and finish. The reaped check lets a test call stop() before the destructor does.
    if (child_ && !child_->reaped()) child_->kill_group_and_reap();
    reader_.finish();
}

// If the limit passes, the result is still TurnStillRunning, which describe() turns into
// "running", so a hang shows up as a failed comparison.
NativeTurnOutcome CodexPeer::wait_outcome(std::chrono::seconds limit) {
    NativeTurnOutcome outcome = TurnStillRunning{};
    eventually(
        [&] {
            outcome = connection_->poll_outcome();
            return !std::holds_alternative<TurnStillRunning>(outcome);
        },
        limit);
    return outcome;
}

// The record is added before the connection decides, so a refused prompt takes an index too.
CodexResult CodexPeer::send_prompt(const StartRequest& request) {
    turns_.push_back(std::make_unique<RecordedTurn>(request));
    return connection_->send_prompt(turns_.back()->turn);
}

std::vector<Json> CodexPeer::sent() const {
    std::vector<Json> lines;
    const std::string text = std::filesystem::exists(log_) ? ::veltrane::testing::read_file(log_) : "";
    std::size_t start = 0;
    // Takes only lines closed by a line feed. With one finished line and half of a second in the
    // log it returns one message, and a later call picks up the other.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (auto parsed = core::parse_json(std::string_view(text).substr(start, end - start))) lines.push_back(*parsed);
    }
    return lines;
}

StartRequest codex_request(const std::filesystem::path& directory, const std::string& patch) {
    Json base{{"runtime", {{"adapter", "codex"}, {"name", "Codex"}, {"executable", "codex"}}},
              {"directory", directory.string()}};
    auto parsed = core::parse_json(patch);
    EXPECT_TRUE(parsed) << patch;
    // A merge patch works member by member, so a patch that sets runtime.permissions keeps the
    // adapter, name and executable.
    if (parsed) base.merge_patch(*parsed);
    return make_request(core::write_json_compact(base));
}

std::string describe(const NativeTurnOutcome& outcome) {
    if (std::holds_alternative<TurnStillRunning>(outcome)) return "running";
    if (std::holds_alternative<TurnCompleted>(outcome)) return "completed";
    return std::get<TurnFailed>(outcome).message;
}

}  // namespace veltrane::testing
