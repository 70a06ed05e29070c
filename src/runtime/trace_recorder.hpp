// The per-turn trace recorder: every thread that observes a turn records
// through it. Each event is appended as one line to the member's trace file,
// forced to stable storage, and then handed to the turn's sink, also when
// the line could not be written (the turn's runner then stops the turn).
//
// Lock order: the output lock before the trace-file lock. The sink is called
// outside the trace-file lock, inside the output lock for output records, so
// output reaches the file and the page in the same order.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/sync.hpp"
#include "core/thread_annotations.hpp"
#include "core/unique_fd.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"

namespace veltrane::runtime {

// The current UTC time in the event form (24 characters, milliseconds truncated).
std::string format_event_timestamp();

// Records for the member run that a request names; of the request it keeps
// only the names (the turn keeps the request: runtime/turn.hpp).
class TraceRecorder {
public:
    TraceRecorder(const StartRequest& request, RuntimeEventSink sink, core::UniqueFd trace_file);

    // Opens the member's trace file for appending (0600, created when
    // missing, earlier turns' lines kept) and makes the turn's recorder.
    [[nodiscard]] static std::expected<std::shared_ptr<TraceRecorder>, std::string> open(
        const std::filesystem::path& data_dir, const StartRequest& request, RuntimeEventSink sink);

    // Set for good once a line could not be written or flushed; read without locks.
    bool trace_failed() const { return trace_failed_.load(); }

    // Builds one event, appends its line, then emits it. Failures are not
    // returned: they set trace_failed. After a final event (completed,
    // failed, stopped) the turn records no further output.
    void append_trace_event(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code = {});

    // Records a piece of a child's output (invalid UTF-8 becomes U+FFFD) as
    // one event; empty output makes none. Keeps output in order end to end.
    // Output that arrives after the turn's final event is not the turn's
    // (a long-lived agent writing between turns) and is dropped.
    void record_output_text(RuntimeEventKind kind, std::string_view bytes);

    // Records consecutive pieces of one piece of output (a line cut to a
    // bounded event size), one event each, with no other output of the turn
    // between them, whichever threads record at the same time.
    void record_output_pieces(RuntimeEventKind kind, std::span<const std::string_view> pieces);

private:
    RuntimeEvent build_event(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code) const;
    void append_line(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code);

    const std::string task_id_;
    const std::string run_id_;
    const std::string member_id_;
    const RuntimeEventSink sink_;
    core::PoisonableMutex<core::UniqueFd> trace_file_;
    core::Mutex output_lock_;
    bool ended_ GUARDED_BY(output_lock_) = false;
    std::atomic<bool> trace_failed_{false};
};

}  // namespace veltrane::runtime
