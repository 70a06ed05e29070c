// The JSON messages the connection writes to Claude Code, and the
// permission request line it builds for the page. Keys land in byte order.
#pragma once

#include <string_view>

#include "core/json.hpp"

namespace veltrane::runtime::claude {

// A user message; `session_id` is empty until Claude Code has named its session.
core::Json claude_user_message(std::string_view text, std::string_view session_id);
core::Json claude_initialize_request(std::string_view request_id);
core::Json claude_interrupt_request();
// The answer to a can_use_tool request: allow with the stored input, or deny.
core::Json claude_permission_answer(std::string_view request_id, bool allow, const core::Json& input);
// The answer to a control request of any other kind.
core::Json claude_capability_refusal(std::string_view request_id);

// The "runtime.permission_requested" line of a can_use_tool request.
core::Json claude_permission_requested_line(std::string_view request_id, const core::Json& request);

}  // namespace veltrane::runtime::claude
