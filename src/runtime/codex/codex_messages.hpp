// How a Codex connection handles each message of its app server: responses
// to its own requests, the app server's requests (approvals) and the
// notifications of the running turn.
#pragma once

#include "core/json.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"

namespace veltrane::runtime::codex {

// The request the reader writes first.
core::Json codex_initialize_params();

// Handles one message with the state lock held (the session). An error
// text ends the connection.
[[nodiscard]] CodexResult codex_handle_message(CodexSession& session, const core::Json& message);

}  // namespace veltrane::runtime::codex
