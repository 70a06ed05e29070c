/*
 * Builds the JSON objects of the shared output lines and hands them back; nothing is recorded or
 * stored here. The permission resolutions all start from one helper, so their type, request id and
 * option id have the same form, and each builder adds just the members that mark its shape. An
 * optional input is either left out of the object or written as an explicit null, depending on the
 * member, and readers of the lines can tell the two apart.
 */
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime {

namespace {

using core::Json;

constexpr std::string_view kPermissionResolved = "runtime.permission_resolved";

// An empty optional keeps its member in the line as null, while an empty string stays an empty
// string.
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Takes the option id as Json, so callers can pass a string or null through the same parameter.
Json resolution(std::string_view request_id, Json option_id) {
    return Json{{"type", kPermissionResolved}, {"requestId", request_id}, {"optionId", std::move(option_id)}};
}

}  // namespace

Json PermissionOption::to_json() const { return Json{{"optionId", option_id}, {"name", name}, {"kind", kind}}; }

Json PermissionToolCall::to_json() const {
    Json value{{"title", title}, {"rawInput", raw_input}};
    if (kind) value["kind"] = *kind;
    // Two kinds of absence: an empty optional leaves the member out, while an optional that holds
    // a null Json writes "toolCallId" as null.
    if (tool_call_id) value["toolCallId"] = *tool_call_id;
    return value;
}

Json PermissionRequest::to_json() const {
    // The options start as an empty array, so a request without options still carries the member
    // as [].
    Json value{{"type", "runtime.permission_requested"},
               {"requestId", request_id},
               {"toolCall", tool_call},
               {"options", Json::array()}};
    for (const Json& option : options) value["options"].push_back(option);
    if (source) value["source"] = *source;
    return value;
}

Json RuntimeCapabilities::to_json() const {
    return Json{{"type", "runtime.capabilities"}, {"steer", steer}, {"followUp", follow_up}, {"approvals", approvals}};
}

Json permission_answered_line(std::string_view request_id, const std::optional<std::string>& option_id,
                              std::optional<bool> session_approved) {
    Json value = resolution(request_id, text_or_null(option_id));
    // Tests whether a value was given, not the value itself: a given false is written as
    // "sessionApproved": false.
    if (session_approved) value["sessionApproved"] = *session_approved;
    return value;
}

Json permission_automatic_line(std::string_view request_id, std::string_view option_id,
                               const std::optional<Json>& tool_call) {
    Json value = resolution(request_id, Json(option_id));
    value["automatic"] = true;
    if (tool_call) value["toolCall"] = *tool_call;
    return value;
}

Json permission_auto_denied_line(std::string_view request_id, std::string_view reason) {
    Json value = resolution(request_id, Json(kRejectOnce));
    value["automatic"] = true;
    value["reason"] = reason;
    return value;
}

Json permission_cancelled_line(std::string_view request_id) {
    // The option id is null here as in an answer that carried none; the "cancelled" member is what
    // separates the two.
    Json value = resolution(request_id, Json(nullptr));
    value["cancelled"] = true;
    return value;
}

Json input_submitted_line() { return Json{{"type", "runtime.input_submitted"}, {"behavior", "followUp"}}; }

Json input_accepted_line(std::string_view text) {
    return Json{{"type", "runtime.input_accepted"}, {"mode", "steer"}, {"text", text}};
}

Json input_queued_line() { return Json{{"type", "runtime.input_queued"}, {"behavior", "steer"}}; }

Json control_failed_line(const std::optional<std::string>& message) {
    return Json{{"type", "runtime.control_failed"}, {"message", text_or_null(message)}};
}

// The request id is Json rather than text, so a numeric id goes out as a number.
Json interaction_unsupported_line(std::string_view method, const Json& request_id) {
    return Json{{"type", "runtime.interaction_unsupported"},
                {"method", method},
                {"requestId", request_id},
                {"message", "This extension dialog is not supported by Veltrane and was cancelled"}};
}

Json session_ready_line(std::string_view session_id, const Json& model, const Json& reasoning_effort) {
    return Json{{"type", "runtime.session_ready"},
                {"sessionId", session_id},
                {"model", model},
                {"reasoningEffort", reasoning_effort}};
}

Json workspace_context_line(std::string_view primary_directory,
                            const std::vector<std::string>& additional_directories) {
    return Json{{"type", "runtime.workspace_context"},
                {"primaryDirectory", primary_directory},
                {"additionalDirectories", additional_directories}};
}

}  // namespace veltrane::runtime
