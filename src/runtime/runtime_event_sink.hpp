// The runtime-event stream: how recorded events reach the page.
//
// The run manager does not know the shell; the shell hands in an emitter
// that queues a named event with its JSON text to the main thread, so
// emitting never blocks the thread that records.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/runtime_event.hpp"

namespace veltrane::runtime {

using core::RuntimeEvent;
using core::RuntimeEventKind;

inline constexpr std::string_view kRuntimeEventName = "runtime-event";

// Hands a named event and its payload, already JSON text, to every page.
// Must not block and must not throw; a failed emission is dropped.
using EventEmitter = std::function<void(std::string_view event_name, std::string payload_json)>;

// Takes each recorded event of a turn with its JSON text, the trace line the
// recorder wrote (without its line feed), so no event is serialised twice.
// Shared by every thread of the turn.
using RuntimeEventSink = std::function<void(RuntimeEvent event, std::string json)>;

// The sink that `start_run` makes for each call: it emits `runtime-event`
// with the event's JSON text.
RuntimeEventSink make_runtime_event_sink(EventEmitter emit);

}  // namespace veltrane::runtime
