/*
 * Makes a sink that forwards only an event's JSON text; copies of the sink share one emitter, and
 * an empty emitter drops the event.
 */
#include "runtime/runtime_event_sink.hpp"

#include <memory>

namespace veltrane::runtime {

RuntimeEventSink make_runtime_event_sink(EventEmitter emit) {
    auto shared = std::make_shared<const EventEmitter>(std::move(emit));
    return [shared](RuntimeEvent, std::string json) {
        if (*shared) (*shared)(kRuntimeEventName, std::move(json));
    };
}

}  // namespace veltrane::runtime
