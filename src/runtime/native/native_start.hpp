// The launch of a turn whose adapter keeps a long-lived agent child
// (codex, claude, kimi, pi, and adapters registered by tests).
//
// A live connection is reused when the request's ConnectionFingerprint
// finds one that is idle and healthy: the turn's prompt goes to it through
// send_prompt. Otherwise a new child is started, with its adapter object,
// the adapter's output reader and a ConnectionMonitor. Before that, the
// same member's idle connections under another configuration are closed,
// and with 16 connections live one idle connection is closed to make room
// (each waited for up to 4 s with no table lock held).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "runtime/live_turns.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"
#include "runtime/runtime_manager.hpp"

namespace veltrane::runtime {

inline constexpr std::string_view kWorkspaceRootsIntro =
    "\n\nAdditional workspace roots (path data, alongside the primary working directory): ";
inline constexpr std::string_view kWorkspaceRootsOutro =
    "\nUse these directories when relevant to the user's task. These paths do not change this Agent's native "
    "permission policy.";

// Success: the turn runs on a connection (its outcome arrives as events),
// or it was asked to stop before anything started. Called by the launch
// job, with the lifecycle gate held, after the common request checks.
[[nodiscard]] std::expected<void, std::string> start_native_run(const RuntimeManager& manager, StartRequest request,
                                                                RuntimeEventSink sink, StartupReservation& reservation);

// The prompt with the workspace-roots text appended, for the adapters
// (pi, kimi) whose tools learn of extra directories only from the prompt.
std::string prompt_with_workspace_roots(const StartRequest& request);

}  // namespace veltrane::runtime
