// The permission scope, model and effort that a Codex connection sends in
// its requests (the command line carries none of them), and the check that
// the app server confirmed the scope before the first turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::codex {

struct CodexRequestPolicy {
    std::string sandbox;        // "read-only", "workspace-write" or "danger-full-access"
    core::Json sandbox_policy;  // {"type": "readOnly" | "workspaceWrite" | "dangerFullAccess", ...}
    std::string approval;       // "never" or "on-request"
};

// None leaves the app server's own configuration in force.
std::optional<CodexRequestPolicy> codex_thread_params(const StartRequest& request);

// The selected model, or none when both the request's and the default are blank.
std::optional<std::string> codex_request_model(const StartRequest& request);

struct CodexThreadRequest {
    std::string method;  // "thread/start", or "thread/resume" for a session to continue
    core::Json params;
};

// Sent once per connection, built from the first turn's request.
CodexThreadRequest codex_thread_request(const StartRequest& request);

// The params of turn/start for the current turn's request. `server_sandbox`
// is the sandbox the app server reported for the thread, when it did.
core::Json codex_turn_start_params(const StartRequest& request, std::string_view thread_id,
                                   const std::optional<core::Json>& server_sandbox);

// Whether the thread/start or thread/resume `result` confirms the requested scope.
bool codex_scope_confirmed(const StartRequest& request, const core::Json& result);

}  // namespace veltrane::runtime::codex
