#include "runtime/native/agent_connection.hpp"

namespace veltrane::runtime {

namespace {

// The text that ends the reader.
std::string read_until_ended(AgentConnection& connection, core::UniqueFd output, const AgentReaderRules& rules,
                             const core::OutputDrain& drain) {
    if (auto started = connection.begin_handshake(); !started) return std::move(started.error());
    return read_agent_output(
        std::move(output), rules.messages, rules.blank_lines,
        [&connection](core::Json message) { return connection.handle_message(message); }, drain);
}

}  // namespace

[[nodiscard]] std::expected<ReaderThread, std::string> start_agent_reader(std::shared_ptr<AgentConnection> connection,
                                                            core::UniqueFd output, const AgentReaderRules& rules) {
    return ReaderThread::start(
        [connection = std::move(connection), output = std::move(output), rules](const core::OutputDrain& drain) mutable {
            std::string reason;
            try {
                reason = read_until_ended(*connection, std::move(output), rules, drain);
            } catch (...) {
                // Only a failed allocation gets here; it may have poisoned the
                // connection's state lock, which fails the connection as well.
                reason = std::string(rules.messages.read_error);
            }
            if (drain.started() && !drain.abandoned() && reason == rules.messages.end_of_stream) {
                reason = std::string(kDisconnectedText);
            }
            connection->reader_ended(reason);
            connection.reset();  // the reader's share goes with the reader
        });
}

}  // namespace veltrane::runtime
