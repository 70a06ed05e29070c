// Reading one trace line back into a RuntimeEvent, strictly: exactly one
// JSON object (or the array of its eight values) with the seven text
// members, an optional 32-bit exit code, no key twice; other keys ignored.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/runtime_event.hpp"

namespace veltrane::storage {

// A record whose `kind` is not one of the six kinds is read as `unknown_kind`
// so that the caller can report it with the line it came from.
struct TraceLine {
    core::RuntimeEvent event;
    bool unknown_kind = false;
};

// `line` may carry blanks around the record, its line feed included.
// Errors are the JSON reader's or the record reader's description.
[[nodiscard]] std::expected<TraceLine, std::string> parse_trace_line(std::string_view line);

}  // namespace veltrane::storage
