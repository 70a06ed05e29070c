// Commands written to Pi, and the Pi-specific lines written for the page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "runtime/pi/pi_rpc_state.hpp"

namespace veltrane::runtime::pi {

// One command as a compact JSON line on Pi's input. Fails with "Cannot write
// Pi RPC request" when the object did not get through, "Pi RPC input
// disconnected" when only its line feed did not.
[[nodiscard]] std::expected<void, std::string> pi_write_request(PiRpcState& state, const core::Json& command);

// Writes `type` with a fresh id and the parameters, and registers the id
// for the current turn generation once the write succeeded.
[[nodiscard]] std::expected<std::string, std::string> pi_send_command(PiRpcState& state, std::string_view type,
                                                                      core::Json parameters = core::Json::object());

// Answers an extension dialog without asking the user.
[[nodiscard]] std::expected<void, std::string> pi_write_dialog_cancel(PiRpcState& state, const std::string& request_id);

// steer and followUp true, approvals false: Pi's dialogs reach the page as
// permission requests of their own source, not as tool approvals.
void pi_emit_capabilities(const TurnRoute& route);
// {"cwd":..., "id":..., "type":"session"}: the page resumes from it.
void pi_emit_session(const TurnRoute& route, const std::string& session_id, const std::string& directory);

}  // namespace veltrane::runtime::pi
