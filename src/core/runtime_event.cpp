#include "core/runtime_event.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "core/json.hpp"

namespace veltrane::core {
namespace {

constexpr std::array<std::pair<RuntimeEventKind, std::string_view>, 6> kKindTexts{{
    {RuntimeEventKind::started, "started"},
    {RuntimeEventKind::stdout_, "stdout"},
    {RuntimeEventKind::stderr_, "stderr"},
    {RuntimeEventKind::completed, "completed"},
    {RuntimeEventKind::failed, "failed"},
    {RuntimeEventKind::stopped, "stopped"},
}};

void append_member(std::string& out, std::string_view key, std::string_view value) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
    append_json_string(out, value);
}

}  // namespace

std::string_view runtime_event_kind_text(RuntimeEventKind kind) {
    for (const auto& [known, text] : kKindTexts) {
        if (known == kind) return text;
    }
    return "stdout";
}

std::optional<RuntimeEventKind> parse_runtime_event_kind(std::string_view text) {
    for (const auto& [kind, known] : kKindTexts) {
        if (known == text) return kind;
    }
    return std::nullopt;
}

void append_runtime_event_json(std::string& out, const RuntimeEvent& event) {
    out.push_back('{');
    append_member(out, "id", event.id);
    out.push_back(',');
    append_member(out, "taskId", event.task_id);
    out.push_back(',');
    append_member(out, "runId", event.run_id);
    out.push_back(',');
    append_member(out, "memberId", event.member_id);
    out.push_back(',');
    append_member(out, "timestamp", event.timestamp);
    out.push_back(',');
    append_member(out, "kind", runtime_event_kind_text(event.kind));
    out.push_back(',');
    append_member(out, "text", event.text);
    if (event.exit_code) {
        out.append(",\"exitCode\":");
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, *event.exit_code).ptr;
        out.append(digits, end);
    }
    out.push_back('}');
}

std::string runtime_event_to_json(const RuntimeEvent& event) {
    std::string out;
    out.reserve(160 + event.text.size());
    append_runtime_event_json(out, event);
    return out;
}

}  // namespace veltrane::core
