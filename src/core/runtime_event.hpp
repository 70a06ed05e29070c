// One observation of an agent turn, and its JSON form.
//
// The same text is a trace line (without its line feed) and the payload of
// the page's `runtime-event`, so its form is fixed byte for byte: members in
// declared order, no blanks, minimal string escapes, `exitCode` only when
// known. It lives in core because the trace writer (runtime) and the trace
// read-back (storage) must produce the very same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::core {

// `stdout` and `stderr` are names of the C library, hence the underscores.
enum class RuntimeEventKind { started, stdout_, stderr_, completed, failed, stopped };

// "started", "stdout", "stderr", "completed", "failed", "stopped".
std::string_view runtime_event_kind_text(RuntimeEventKind kind);
std::optional<RuntimeEventKind> parse_runtime_event_kind(std::string_view text);

struct RuntimeEvent {
    std::string id;         // random version-4 UUID
    std::string task_id;
    std::string run_id;
    std::string member_id;
    std::string timestamp;  // 24-character UTC form, see core/clock.hpp
    RuntimeEventKind kind = RuntimeEventKind::stdout_;
    std::string text;
    std::optional<std::int32_t> exit_code;
};

// {"id":..,"taskId":..,"runId":..,"memberId":..,"timestamp":..,"kind":..,"text":..[,"exitCode":N]}
std::string runtime_event_to_json(const RuntimeEvent& event);
void append_runtime_event_json(std::string& out, const RuntimeEvent& event);

}  // namespace veltrane::core
