// The output readers of a one-process-per-turn agent: each reads one of
// the child's streams and records it as output events, one per line (with
// its line feed), or per unfinished remainder of a read, never splitting a
// UTF-8 character between two events.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/runtime_event.hpp"
#include "core/unique_fd.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kOutputReadSize = 4096;
// Once the agent's process group has ended, a stream that still has a
// writer belongs to a process that left the group (a detached grandchild).
// The reader first takes every byte that was buffered when it saw the group
// end, however long recording them takes; after that it stops once the pipe
// stays empty for the idle grace, and at the latest after the drain limit,
// so that such a process cannot keep the turn alive.
inline constexpr std::chrono::milliseconds kDrainIdleGrace{250};
inline constexpr std::chrono::seconds kDrainLimit{2};

// Raised by the runner once the agent's process group has ended.
class OutputDrain {
public:
    void begin() { started_.store(true); }
    bool started() const { return started_.load(); }
    const std::atomic<bool>& flag() const { return started_; }

private:
    std::atomic<bool> started_{false};
};

// The length of the longest prefix of `bytes` that does not end inside an
// unfinished UTF-8 sequence (invalid sequences belong to the prefix).
std::size_t complete_output_prefix(std::string_view bytes);

// Reads `stream` to its end (or until the drain ends it) and records it
// through the recorder as `kind` events. A read error records one stderr
// event "[Runtime output stream could not be read]".
void read_generic_output(TraceRecorder& recorder, core::RuntimeEventKind kind, core::UniqueFd stream,
                         const OutputDrain& drain);

}  // namespace veltrane::runtime
