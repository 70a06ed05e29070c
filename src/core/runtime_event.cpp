/*
 * Writes a runtime event as a JSON object and translates its kind to and from text. One table
 * serves both directions, so a kind that is written can be parsed back. The string-returning form
 * calls the appending form, which keeps their bytes identical.
 */
#include "core/runtime_event.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "core/json_object_writer.hpp"

namespace veltrane::core {
namespace {

// A new kind needs a row and a larger array size; without a row it would be written as "stdout".
constexpr std::array<std::pair<RuntimeEventKind, std::string_view>, 6> kKindTexts{{
    {RuntimeEventKind::started, "started"},
    {RuntimeEventKind::stdout_, "stdout"},
    {RuntimeEventKind::stderr_, "stderr"},
    {RuntimeEventKind::completed, "completed"},
    {RuntimeEventKind::failed, "failed"},
    {RuntimeEventKind::stopped, "stopped"},
}};

}  // namespace

std::string_view runtime_event_kind_text(RuntimeEventKind kind) {
    for (const auto& [known, text] : kKindTexts) {
        if (known == kind) return text;
    }
    return "stdout";
}

// The match is exact, case included; other text gives nullopt.
std::optional<RuntimeEventKind> parse_runtime_event_kind(std::string_view text) {
    for (const auto& [kind, known] : kKindTexts) {
        if (known == text) return kind;
    }
    return std::nullopt;
}

void append_runtime_event_json(std::string& out, const RuntimeEvent& event) {
    JsonObjectWriter object(out);
    object.string("id", event.id);
    object.string("taskId", event.task_id);
    object.string("runId", event.run_id);
    object.string("memberId", event.member_id);
    object.string("timestamp", event.timestamp);
    object.string("kind", runtime_event_kind_text(event.kind));
    object.string("text", event.text);
    if (event.exit_code) {
        // A 32-bit integer takes at most 11 characters ("-2147483648"), so to_chars cannot run out
        // of room.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, *event.exit_code).ptr;
        object.key("exitCode").append(digits, end);
    }
    object.end();
}

std::string runtime_event_to_json(const RuntimeEvent& event) {
    std::string out;
    // Only a starting capacity; longer ids or escapes in the text make the string grow.
    out.reserve(160 + event.text.size());
    append_runtime_event_json(out, event);
    return out;
}

}  // namespace veltrane::core
