/*
 * Runs the thread that reads Pi's output: it starts the conversation, feeds each parsed message to
 * the connection, and reports the text that ended the reading through fail(). The thread holds a
 * shared pointer, so the connection lives at least as long as its reader.
 */
#include "runtime/native/agent_output_reader.hpp"
#include "runtime/pi/pi_rpc_connection.hpp"

namespace veltrane::runtime::pi {

namespace {

constexpr AgentReaderMessages kPiReaderMessages{
    .read_error = "Cannot read Pi RPC output",
    .end_of_stream = "Pi RPC connection closed",
    .line_too_long = "Pi RPC frame exceeds 4 MiB",
    .invalid_json = "Pi emitted invalid RPC JSON; check CLI and extensions",
};

// The text that ends the reader.
std::string read_until_failure(PiRpcConnection& connection, core::UniqueFd pi_output, const std::atomic<bool>& stop) {
    // A startup error becomes the reader's final text, and no output is read.
    if (auto started = connection.begin_startup(); !started) return started.error();
    return read_agent_output(
        std::move(pi_output), kPiReaderMessages, BlankLines::skip,
        [&connection](core::Json value) { return connection.handle_message(value); }, stop);
}

}  // namespace

void pi_reader_thread(std::shared_ptr<PiRpcConnection> connection, core::UniqueFd pi_output,
                      const std::atomic<bool>& stop) {
    // Declared outside the try so that the normal end and the exception both reach the fail() call
    // below.
    std::string reason;
    try {
        reason = read_until_failure(*connection, std::move(pi_output), stop);
    } catch (...) {
        // Only a failed allocation gets here; it may have poisoned the state
        // lock, which fails the connection as well.
        reason = std::string(kPiReaderMessages.read_error);
    }
    // Reached after an ordinary end of stream too, so a turn still running gets a failure outcome
    // instead of staying open.
    connection->fail(reason);
}

std::expected<ReaderThread, std::string> start_pi_reader_thread(std::shared_ptr<PiRpcConnection> connection,
                                                                core::UniqueFd pi_output) {
    return ReaderThread::start(
        [connection = std::move(connection), pi_output = std::move(pi_output)](const std::atomic<bool>& stop) mutable {
            // Moves both captures out, which is why the lambda is mutable and its body can run
            // just once.
            pi_reader_thread(std::move(connection), std::move(pi_output), stop);
        });
}

}  // namespace veltrane::runtime::pi
