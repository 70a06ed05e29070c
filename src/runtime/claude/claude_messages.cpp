/*
 * Builds JSON values for the Claude Code connection and does no writing itself. Messages that open
 * an exchange carry an id, either made here or handed in by the caller, while answers repeat the
 * id of the request they belong to. The permission request line differs from the rest in that it
 * goes to the run's output and not to Claude Code.
 */
#include "runtime/claude/claude_messages.hpp"

#include "core/ids.hpp"
#include "core/json_members.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::claude {

using core::member_or_null;

core::Json claude_user_message(std::string_view text, std::string_view session_id) {
    // The uuid is new on each call, so building the same text twice gives two distinct messages. A
    // caller that wants to recognise the message later has to read the uuid from the returned
    // object.
    return {{"type", "user"},
            {"uuid", core::new_uuid_v4()},
            {"session_id", session_id},
            {"message", {{"role", "user"}, {"content", text}}},
            {"parent_tool_use_id", nullptr}};
}

// The id comes from the caller because the reader compares it with the one in the response to find
// out whether initialization succeeded.
core::Json claude_initialize_request(std::string_view request_id) {
    return {{"type", "control_request"},
            {"request_id", request_id},
            {"request", {{"subtype", "initialize"}, {"hooks", nullptr}}}};
}

core::Json claude_interrupt_request() {
    return {{"type", "control_request"}, {"request_id", core::new_uuid_v4()}, {"request", {{"subtype", "interrupt"}}}};
}

core::Json claude_permission_answer(std::string_view request_id, bool allow, const core::Json& input) {
    // The input is used only when allowing, where it goes back as the input the tool should run
    // with. A denial carries a message instead.
    core::Json decision = allow ? core::Json{{"behavior", "allow"}, {"updatedInput", input}}
                                : core::Json{{"behavior", "deny"},
                                             {"message", "Denied by the Veltrane user or restricted session"}};
    // The outer subtype is "success" for a denial too: it says that the request was answered, and
    // the decision itself sits in "behavior".
    return {{"type", "control_response"},
            {"response", {{"subtype", "success"}, {"request_id", request_id}, {"response", std::move(decision)}}}};
}

core::Json claude_capability_refusal(std::string_view request_id) {
    return {{"type", "control_response"},
            {"response",
             {{"subtype", "error"},
              {"request_id", request_id},
              {"error", "Veltrane does not expose this client capability"}}}};
}

core::Json claude_permission_requested_line(std::string_view request_id, const core::Json& request) {
    // A member missing from the request ends up as JSON null here, so an incomplete request still
    // yields a line.
    const PermissionToolCall tool_call{
        .title = member_or_null(request, "tool_name"),
        .kind = std::nullopt,
        .tool_call_id = member_or_null(request, "tool_use_id"),
        .raw_input = member_or_null(request, "input"),
    };
    return PermissionRequest{
        .request_id = std::string(request_id),
        .tool_call = tool_call.to_json(),
        .options = {PermissionOption{std::string(kAllowOnce), "Allow once", std::string(kAllowOnce)}.to_json(),
                    PermissionOption{std::string(kRejectOnce), "Deny", std::string(kRejectOnce)}.to_json()},
        .source = std::nullopt,
    }.to_json();
}

}  // namespace veltrane::runtime::claude
