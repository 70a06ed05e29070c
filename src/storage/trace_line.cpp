#include "storage/trace_line.hpp"

#include <array>

#include "core/record.hpp"

namespace veltrane::storage {

std::expected<TraceLine, std::string> parse_trace_line(std::string_view line) {
    auto value = core::parse_json(line, core::DuplicateKeys::refuse);
    if (!value) return std::unexpected(std::move(value.error()));

    TraceLine parsed;
    core::RuntimeEvent& event = parsed.event;
    std::string kind;
    const auto text = [](const core::Json& v) { return core::read_string(v); };
    const std::array<core::FieldSpec, 8> fields = {
        core::field("id", core::Presence::required, event.id, text),
        core::field("taskId", core::Presence::required, event.task_id, text),
        core::field("runId", core::Presence::required, event.run_id, text),
        core::field("memberId", core::Presence::required, event.member_id, text),
        core::field("timestamp", core::Presence::required, event.timestamp, text),
        core::field("kind", core::Presence::required, kind, text),
        core::field("text", core::Presence::required, event.text, text),
        core::field("exitCode", core::Presence::optional, event.exit_code,
                    [](const core::Json& v) -> std::expected<std::optional<std::int32_t>, std::string> {
                        return core::read_i32(v);
                    }),
    };
    if (auto read = core::read_record(*value, "RuntimeEvent", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(std::move(read.error()));
    }
    const auto known = core::parse_runtime_event_kind(kind);
    parsed.unknown_kind = !known.has_value();
    if (known) event.kind = *known;
    return parsed;
}

}  // namespace veltrane::storage
