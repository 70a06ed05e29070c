// The synthetic output lines of the `runtime.` namespace that every
// long-lived adapter shares with the page: permission requests and their
// resolutions, the capability line, and the input, control, interaction and
// session lines. Each builder answers the JSON object; emit_line records it
// (objects sort their keys, so the written order is always the byte order).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace veltrane::runtime {

// The option kinds that the adapters build (Kimi passes on the agent's own).
inline constexpr std::string_view kAllowOnce = "allow_once";
inline constexpr std::string_view kRejectOnce = "reject_once";

// One answer the page may offer for a permission request.
struct PermissionOption {
    std::string option_id;  // what the answer carries back
    std::string name;       // the button label
    std::string kind;       // "allow_once", "reject_once", or the agent's own kind

    core::Json to_json() const;  // {"kind","name","optionId"}
};

// What the agent wants to do; a member left empty is not written.
struct PermissionToolCall {
    core::Json title = nullptr;                     // a short text or null
    std::optional<std::string> kind = std::nullopt; // Codex: the request's method
    std::optional<core::Json> tool_call_id = std::nullopt; // Claude Code: the tool-use id or null
    core::Json raw_input = nullptr;                 // the tool's input as the agent sent it, or null

    core::Json to_json() const;
};

// "runtime.permission_requested".
struct PermissionRequest {
    std::string request_id;            // what the page answers with through respond_runtime_permission
    core::Json tool_call = nullptr;    // an object (PermissionToolCall::to_json, or the agent's own) or null
    std::vector<core::Json> options;   // PermissionOption::to_json, or the agent's own options
    std::optional<std::string> source = std::nullopt; // Pi only: "pi-extension-confirm"

    core::Json to_json() const;
};

// "runtime.capabilities": whether added input joins the running turn
// (`steer`), is queued as a further message (`followUp`), and whether the
// agent's permission requests reach the page (`approvals`).
struct RuntimeCapabilities {
    bool steer = false;
    bool follow_up = false;
    bool approvals = false;

    core::Json to_json() const;
};

// "runtime.permission_resolved", in its four shapes.
// Answered by the user; `option_id` null when the answer carried none. Kimi adds `sessionApproved`.
core::Json permission_answered_line(std::string_view request_id, const std::optional<std::string>& option_id,
                                    std::optional<bool> session_approved = std::nullopt);
// Answered by the adapter itself (Kimi); `tool_call` when it answers a new request of an approved session.
core::Json permission_automatic_line(std::string_view request_id, std::string_view option_id,
                                     const std::optional<core::Json>& tool_call = std::nullopt);
// Denied by the adapter itself: optionId "reject_once", automatic, with the reason ("restricted-session").
core::Json permission_auto_denied_line(std::string_view request_id, std::string_view reason);
// Withdrawn: optionId null, cancelled.
core::Json permission_cancelled_line(std::string_view request_id);

// {"behavior":"followUp","type":"runtime.input_submitted"}
core::Json input_submitted_line();
// {"mode":"steer","text":..,"type":"runtime.input_accepted"}
core::Json input_accepted_line(std::string_view text);
// {"behavior":"steer","type":"runtime.input_queued"}
core::Json input_queued_line();
// {"message":.. or null,"type":"runtime.control_failed"}
core::Json control_failed_line(const std::optional<std::string>& message);
// {"message":"This extension dialog is not supported by Veltrane and was cancelled","method":..,"requestId":..,"type":"runtime.interaction_unsupported"}
core::Json interaction_unsupported_line(std::string_view method, const core::Json& request_id);
// {"model":..,"reasoningEffort":..,"sessionId":..,"type":"runtime.session_ready"}; model and effort as received, null when absent.
core::Json session_ready_line(std::string_view session_id, const core::Json& model, const core::Json& reasoning_effort);
// {"additionalDirectories":[..],"primaryDirectory":..,"type":"runtime.workspace_context"}: written by the run manager.
core::Json workspace_context_line(std::string_view primary_directory,
                                  const std::vector<std::string>& additional_directories);

}  // namespace veltrane::runtime
