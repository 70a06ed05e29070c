/*
 * Runs the handshake and then the read loop for one app-server child, on a thread that shares
 * ownership of the connection. The handshake comes first, then each parsed message goes to
 * handle_message. A failed handshake and the end of reading both finish in fail(), which receives
 * the text that says why.
 */
#include "runtime/codex/codex_reader.hpp"

#include "runtime/native/agent_output_reader.hpp"

namespace veltrane::runtime::codex {
namespace {

constexpr AgentReaderMessages kCodexReaderMessages{
    .read_error = "Cannot read Codex app-server output",
    .end_of_stream = "Codex app-server disconnected before completing the turn",
    .line_too_long = "Codex app-server frame exceeds the 4 MiB limit",
    .invalid_json = "Codex emitted invalid app-server JSON; update Codex to a compatible app-server version",
};

}  // namespace

void codex_reader_thread(std::shared_ptr<CodexAppServerConnection> connection, core::UniqueFd stdout_pipe,
                         const std::atomic<bool>& stop) {
    if (auto started = connection->begin_handshake(); !started) {
        connection->fail(started.error());
        return;  // the pipe closes with stdout_pipe
    }
    const std::string ended = read_agent_output(
        std::move(stdout_pipe), kCodexReaderMessages, BlankLines::parse,
        [&connection](core::Json message) { return connection->handle_message(message); }, stop);
    connection->fail(ended);
}

std::expected<ReaderThread, std::string> start_codex_reader(std::shared_ptr<CodexAppServerConnection> connection,
                                                            core::UniqueFd stdout_pipe) {
    // The callable owns both captures and is mutable because it moves them into the thread body,
    // so it can do its work only once.
    return ReaderThread::start(
        [connection = std::move(connection), pipe = std::move(stdout_pipe)](const std::atomic<bool>& stop) mutable {
            codex_reader_thread(std::move(connection), std::move(pipe), stop);
        });
}

}  // namespace veltrane::runtime::codex
