// A Codex connection wired to a child process that plays the app server:
// the scripted fake peer (tests/runtime/codex/fake_app_server.js) or a real
// tool. It records what each turn emits and plays the part of the run
// manager's monitor where a test needs a turn's outcome.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/process/child_process.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/native/native_test_support.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::codex;

struct PeerCommand {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> working_directory = std::nullopt;
};

// node and the fake app server with `script` as its reactions.
PeerCommand fake_peer(const core::Json& script, const std::filesystem::path& log);

class CodexPeer {
public:
    // Starts the peer, the connection with a first turn of `request`, and its reader.
    CodexPeer(const StartRequest& request, const std::function<PeerCommand(const std::filesystem::path& dir)>& command);
    // The scripted fake peer.
    CodexPeer(const StartRequest& request, const core::Json& script);
    ~CodexPeer();

    CodexAppServerConnection& connection() { return *connection_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    RecordedTurn& turn(std::size_t index) { return *turns_.at(index); }
    // The output lines of turn `index` of one `type` (or, for forwarded
    // notifications, `method`).
    std::vector<core::Json> lines_of(std::size_t index, std::string_view type);

    // Polls the outcome like the monitor does, for up to `limit`.
    NativeTurnOutcome wait_outcome(std::chrono::seconds limit = std::chrono::seconds(30));

    // A later turn through send_prompt; its events go to turn(n).
    [[nodiscard]] CodexResult send_prompt(const StartRequest& request);
    // Every line the client wrote to the fake peer, parsed.
    std::vector<core::Json> sent() const;

    // Stops the child and waits for the reader to finish.
    void stop();

private:
    ::veltrane::testing::TempDir dir_;
    std::filesystem::path log_;
    std::vector<std::unique_ptr<RecordedTurn>> turns_;
    std::unique_ptr<core::ChildProcess> child_;
    std::shared_ptr<CodexAppServerConnection> connection_;
    ReaderThread reader_;
};

// A codex request with the JSON merge patch applied; the working directory
// defaults to `directory`.
StartRequest codex_request(const std::filesystem::path& directory, const std::string& patch = "{}");

// The text of a failed outcome, "completed", or "running".
std::string describe(const NativeTurnOutcome& outcome);

}  // namespace veltrane::testing
