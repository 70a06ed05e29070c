// The output readers of a one-process-per-turn agent: each reads one of
// the child's streams and records it as output events, one per line (with
// its line feed), or per unfinished remainder of a read, never splitting a
// UTF-8 character between two events.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/runtime_event.hpp"
#include "core/unique_fd.hpp"
#include "core/process/output_drain.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kOutputReadSize = 4096;

// The length of the longest prefix of `bytes` that does not end inside an
// unfinished UTF-8 sequence (invalid sequences belong to the prefix).
std::size_t complete_output_prefix(std::string_view bytes);

// Reads `stream` to its end (or until the drain ends it: output_drain.hpp) and records it
// through the recorder as `kind` events. A read error records one stderr
// event "[Runtime output stream could not be read]".
void read_generic_output(TraceRecorder& recorder, core::RuntimeEventKind kind, core::UniqueFd stream,
                         const core::OutputDrain& drain);

}  // namespace veltrane::runtime
