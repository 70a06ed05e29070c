// The launch job of `start_run`, on the blocking pool: it checks the
// request, then starts one child process for a generic runtime and hands it
// to the runner, or hands a long-lived agent's turn to the native start.
// It always ends by settling its reservation; a turn asked to stop before
// anything was launched is recorded as a canceled start.
#pragma once

#include <expected>
#include <string>

#include "runtime/live_turns.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"
#include "runtime/runtime_manager.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kMaxPromptBytes = 1024 * 1024;
inline constexpr std::size_t kMaxAdditionalDirectories = 128;
inline constexpr std::string_view kGateTaken = "An app update is installing or restarting. Start the task later.";
inline constexpr std::string_view kCanceledStartText = "Runtime startup canceled before launching or sending input";

// Success means the turn was launched (its outcome arrives as events) or its
// start was canceled; an error is the message for the page.
[[nodiscard]] std::expected<void, std::string> start_run_blocking(const RuntimeManager& manager, StartRequest request,
                                                                  RuntimeEventSink sink,
                                                                  StartupReservation reservation);

// The adapters whose turns run on a long-lived agent connection (the four
// protocol adapters, and those that tests register).
bool is_native_adapter(std::string_view adapter);

}  // namespace veltrane::runtime
