// One member's turn: the request it runs and the recorder of everything
// observed of it. The native connections are handed the turn: what they
// send comes from its request, what they see goes through its recorder.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

struct Turn {
    StartRequest request;
    std::shared_ptr<TraceRecorder> recorder;  // never null
};

// Shared by every thread that works for the turn, and never changed.
using TurnHandle = std::shared_ptr<const Turn>;

// Opens the member's trace (TraceRecorder::open) and makes the turn.
[[nodiscard]] std::expected<TurnHandle, std::string> open_turn(const std::filesystem::path& data_dir,
                                                               StartRequest request, RuntimeEventSink sink);

}  // namespace veltrane::runtime
