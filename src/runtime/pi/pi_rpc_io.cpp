/*
 * Sends Pi its commands as JSON lines, leaving an id for each one whose answer the response
 * handler must match, and puts Pi's capability and session lines on the turn's route.
 */
#include "runtime/pi/pi_rpc_io.hpp"

#include "core/ids.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::pi {

std::expected<void, std::string> pi_write_request(PiRpcState& state, const core::Json& command) {
    return state.input->write_json_line(command, {"Cannot write Pi RPC request", "Pi RPC input disconnected"});
}

std::expected<std::string, std::string> pi_send_command(PiRpcState& state, std::string_view type,
                                                        core::Json parameters) {
    std::string id = core::new_uuid_v4();
    // Set after the caller's parameters, so an `id` or `type` among them is overwritten.
    parameters["id"] = id;
    parameters["type"] = type;
    if (auto written = pi_write_request(state, parameters); !written) return std::unexpected(written.error());
    // The caller still holds the state lock, so the reader cannot handle Pi's answer before this
    // entry exists.
    state.pending_commands[id] = PiPendingCommand{std::string(type), state.turn_generation};
    return id;
}

std::expected<void, std::string> pi_write_dialog_cancel(PiRpcState& state, const std::string& request_id) {
    // The id is the dialog's own, and nothing is registered because no response is awaited.
    return pi_write_request(state, {{"type", "extension_ui_response"}, {"id", request_id}, {"cancelled", true}});
}

void pi_emit_capabilities(const TurnRoute& route) {
    emit_line(route, RuntimeCapabilities{.steer = true, .follow_up = true, .approvals = false}.to_json());
}

void pi_emit_session(const TurnRoute& route, const std::string& session_id, const std::string& directory) {
    emit_line(route, {{"type", "session"}, {"id", session_id}, {"cwd", directory}});
}

}  // namespace veltrane::runtime::pi
