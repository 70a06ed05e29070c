#include "runtime/runtime_event_sink.hpp"

#include <memory>

namespace veltrane::runtime {

void emit_runtime_event(const EventEmitter& emit, const RuntimeEvent& event) {
    if (emit) emit(kRuntimeEventName, core::runtime_event_to_json(event));
}

RuntimeEventSink make_runtime_event_sink(EventEmitter emit) {
    auto shared = std::make_shared<const EventEmitter>(std::move(emit));
    return [shared](RuntimeEvent event) { emit_runtime_event(*shared, event); };
}

}  // namespace veltrane::runtime
