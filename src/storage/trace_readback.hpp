// Recovering events from run traces: the trace files of the given member
// runs are read strictly, events the page already holds are left out, and
// the rest is merged in timestamp order. Read-only and lock-free.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/json.hpp"
#include "core/runtime_event.hpp"

namespace veltrane::storage {

inline constexpr std::size_t kMaxTraceRefs = 10000;

// One member's trace of one run.
struct TraceRef {
    std::string task_id;
    std::string run_id;
    std::string member_id;
};

// Event ids the page holds, per task id.
using KnownEventIds = std::unordered_map<std::string, std::unordered_set<std::string>>;

// The `refs` argument: an array of TraceRef objects (or arrays of the three texts).
[[nodiscard]] std::expected<std::vector<TraceRef>, std::string> read_trace_refs(const core::Json& value);
// The `knownEventIds` argument: an object of arrays of texts.
[[nodiscard]] std::expected<KnownEventIds, std::string> read_known_event_ids(const core::Json& value);

// traces/<task>/<run>/<member>.jsonl under the data directory.
std::filesystem::path trace_path(const std::filesystem::path& data_dir, const TraceRef& ref);

[[nodiscard]] std::expected<std::vector<core::RuntimeEvent>, std::string> read_trace_events(
    const std::filesystem::path& data_dir, const std::vector<TraceRef>& refs, const KnownEventIds& known);

// The answer: a compact array of the events in their fixed member order.
std::string write_trace_events_json(const std::vector<core::RuntimeEvent>& events);

}  // namespace veltrane::storage
