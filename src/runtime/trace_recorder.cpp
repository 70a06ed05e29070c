/*
 * Turns what the threads of a turn observe into events, each appended to the trace file and then
 * handed to the sink. Every record passes through append_line; what differs is the use of the
 * output lock. Output takes it and is dropped once `ended_` is set, a final event takes it to set
 * that flag, and other events go without it.
 */
#include "runtime/trace_recorder.hpp"

#include "core/clock.hpp"
#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "runtime/trace_file.hpp"

namespace veltrane::runtime {

std::string format_event_timestamp() { return core::utc_now_millis(); }

TraceRecorder::TraceRecorder(const StartRequest& request, RuntimeEventSink sink, core::UniqueFd trace_file)
    : task_id_(request.task_id),
      run_id_(request.run_id),
      member_id_(request.member_id),
      sink_(std::move(sink)),
      trace_file_(std::move(trace_file)) {}

std::expected<std::shared_ptr<TraceRecorder>, std::string> TraceRecorder::open(const std::filesystem::path& data_dir,
                                                                              const StartRequest& request,
                                                                              RuntimeEventSink sink) {
    // This checks the identifiers and creates the run's directory, so it comes before the file is
    // opened under the same relative path.
    auto path = trace_file_path(data_dir, request.task_id, request.run_id, request.member_id);
    if (!path) return std::unexpected(path.error());
    // Opened beneath the data directory: a link or pipe planted at the path is refused.
    const auto relative = core::trace_relative_path(request.task_id, request.run_id, request.member_id);
    auto file = core::open_data_file(data_dir, relative, /*append=*/true);
    if (!file) return std::unexpected(file.error());
    // A new file's name lasts only once its directory is flushed too.
    core::flush_directory(path->parent_path());
    return std::make_shared<TraceRecorder>(request, std::move(sink), std::move(*file));
}

RuntimeEvent TraceRecorder::build_event(RuntimeEventKind kind, std::string text,
                                        std::optional<std::int32_t> exit_code) const {
    // A message may quote a path or a tool's bytes; the trace's reader and the page take UTF-8 only.
    core::make_valid_utf8(text);
    return RuntimeEvent{
        .id = core::new_uuid_v4(),
        .task_id = task_id_,
        .run_id = run_id_,
        .member_id = member_id_,
        .timestamp = format_event_timestamp(),
        .kind = kind,
        .text = std::move(text),
        .exit_code = exit_code,
    };
}

// A final event holds the output lock over both its line and the flag. A thread with output
// therefore either records it before the final line or finds `ended_` set and drops it. Other
// kinds skip the lock, so they may fall between two output pieces and are still recorded after the
// end.
void TraceRecorder::append_trace_event(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code) {
    if (kind != RuntimeEventKind::completed && kind != RuntimeEventKind::failed && kind != RuntimeEventKind::stopped) {
        append_line(kind, std::move(text), exit_code);
        return;
    }
    core::MutexLock output(output_lock_);
    append_line(kind, std::move(text), exit_code);
    ended_ = true;
}

void TraceRecorder::append_line(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code) {
    RuntimeEvent event = build_event(kind, std::move(text), exit_code);
    std::string line = core::runtime_event_to_json(event);
    line.push_back('\n');

    bool written = false;
    // The trace-file lock lasts only for this statement and is released before the sink is called.
    // If it cannot be had, `written` stays false and the turn counts as failed, just as after a
    // failed write.
    if (auto file = trace_file_.lock()) written = core::append_line_durably(file.value()->get(), line).has_value();
    if (!written) trace_failed_.exchange(true);

    line.pop_back();
    if (sink_) sink_(std::move(event), std::move(line));
}

// Each call is decoded alone, so a character split between two calls is lost: the bytes C3 and A9
// of one letter, passed separately, both become U+FFFD.
void TraceRecorder::record_output_text(RuntimeEventKind kind, std::string_view bytes) {
    if (bytes.empty()) return;
    core::MutexLock output(output_lock_);
    if (!ended_) append_line(kind, core::utf8_lossy(bytes), std::nullopt);
}

// One hold of the lock spans the loop and `ended_` is tested once, so a final event from another
// thread waits until the last piece is recorded.
void TraceRecorder::record_output_pieces(RuntimeEventKind kind, std::span<const std::string_view> pieces) {
    core::MutexLock output(output_lock_);
    if (ended_) return;
    for (std::string_view piece : pieces) {
        if (!piece.empty()) append_line(kind, core::utf8_lossy(piece), std::nullopt);
    }
}

}  // namespace veltrane::runtime
