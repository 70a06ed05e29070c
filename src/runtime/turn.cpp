/*
 * Opens the recorder first, while the request is still whole, because the recorder copies its
 * names; only then is the request moved into the turn.
 */
#include "runtime/turn.hpp"

namespace veltrane::runtime {

std::expected<TurnHandle, std::string> open_turn(const std::filesystem::path& data_dir, StartRequest request,
                                                 RuntimeEventSink sink) {
    auto recorder = TraceRecorder::open(data_dir, request, std::move(sink));
    if (!recorder) return std::unexpected(std::move(recorder.error()));
    return std::make_shared<const Turn>(Turn{std::move(request), std::move(*recorder)});
}

}  // namespace veltrane::runtime
