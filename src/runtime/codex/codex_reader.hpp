// The one reader of a Codex app-server child's output: it sends initialize,
// then takes the output apart line by line and hands each message to the
// connection until the stream ends or the protocol breaks.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "core/unique_fd.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"
#include "runtime/native/reader_thread.hpp"

namespace veltrane::runtime::codex {

// Runs until the connection fails (every way out of the loop fails it);
// closes `stdout_pipe`. `stop` ends it as the end of the stream does.
void codex_reader_thread(std::shared_ptr<CodexAppServerConnection> connection, core::UniqueFd stdout_pipe,
                         const std::atomic<bool>& stop);

// Starts codex_reader_thread on a thread of its own, holding a second
// handle to the connection; the error when the system refuses a thread.
[[nodiscard]] std::expected<ReaderThread, std::string> start_codex_reader(
    std::shared_ptr<CodexAppServerConnection> connection, core::UniqueFd stdout_pipe);

}  // namespace veltrane::runtime::codex
