// A long-lived agent connection as its output reader drives it, and the one
// reader that every adapter's connection shares.
//
// Each adapter's connection answers the run manager's operations
// (NativeConnection) and three reader hooks with the same names for every
// protocol. The reader thread calls them in order: the handshake once, then
// every line of the tool's output, then the end with its reason.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/unique_fd.hpp"
#include "runtime/native/agent_output_reader.hpp"
#include "runtime/native_connection.hpp"
#include "runtime/reader_thread.hpp"

namespace veltrane::runtime {

// Why a turn fails whose agent ended before it was settled.
inline constexpr std::string_view kDisconnectedText =
    "Native Agent connection disconnected before completing this turn; input was not replayed";

class AgentConnection : public NativeConnection {
public:
    // Writes the tool's opening message, if its protocol has one; an error
    // ends the reader with its text before anything is read.
    [[nodiscard]] virtual std::expected<void, std::string> begin_handshake() = 0;
    // Handles one value read from the tool; an error ends the reader with its text.
    [[nodiscard]] virtual std::expected<void, std::string> handle_message(const core::Json& message) = 0;
    // The reader has ended with `reason`: the connection carries no further
    // turn, and a turn still waiting for its outcome fails with the reason.
    virtual void reader_ended(const std::string& reason) = 0;
};

// How the reader reads one tool's output.
struct AgentReaderRules {
    AgentReaderMessages messages;
    BlankLines blank_lines = BlankLines::parse;
};

// Starts the reader of a tool's standard output on a thread of its own,
// holding a second handle to the connection until the output ends; the
// error when the system refuses a thread. Output that ends once the drain
// has begun (the agent is gone) ends the reader with kDisconnectedText:
// what it read settled the turn, or nothing will.
[[nodiscard]] std::expected<ReaderThread, std::string> start_agent_reader(std::shared_ptr<AgentConnection> connection,
                                                            core::UniqueFd output, const AgentReaderRules& rules);

}  // namespace veltrane::runtime
