// The output lines a Codex connection builds from what the app server sends.
// Everything forwarded is rebuilt from the members the page reads, so raw
// reasoning and unknown members never reach a trace.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.hpp"

namespace veltrane::runtime::codex {

// A reasoning item keeps only its type, id and the text entries of its
// summary; every other item is copied as received.
core::Json codex_reduce_item(const core::Json& item);

// The tokenUsage of thread/tokenUsage/updated with only the known counters;
// none when it is not an object.
std::optional<core::Json> codex_token_usage(const core::Json& usage);

// The params of a forwarded turn/started.
core::Json codex_turn_started_params(const core::Json& params);

// The params of a forwarded stream notification (deltas, progress, token
// usage, reroutes) of the running turn, or none when its members are not
// of the expected types or the method is not one that is forwarded.
std::optional<core::Json> codex_stream_params(std::string_view method, const core::Json& params);

// The "runtime.permission_requested" line for an approval request.
core::Json codex_permission_request_line(std::string_view request_id, std::string_view method, const core::Json& params);

}  // namespace veltrane::runtime::codex
