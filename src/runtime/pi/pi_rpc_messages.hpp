// What the reader thread does with each value Pi prints.
#pragma once

#include <expected>
#include <string>

#include "core/json.hpp"
#include "runtime/pi/pi_rpc_state.hpp"

namespace veltrane::runtime::pi {

// Correlates answers with the commands written, follows the run's events to
// the turn's end, turns confirm dialogs into permission requests and cancels
// the dialogs the page cannot show; passes everything else on to the page.
// An error fails the connection. Called with the state lock held.
[[nodiscard]] std::expected<void, std::string> pi_handle_message(PiRpcContext& context, const core::Json& value);

// Decides the turn's outcome from the last stop reason and the abort flag.
void pi_settle_turn(PiRpcState& state);

}  // namespace veltrane::runtime::pi
