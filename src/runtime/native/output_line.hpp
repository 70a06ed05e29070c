// emit_line: how a long-lived agent adapter records one JSON object as
// output of the connection's current turn.
//
// The object is written compact (keys in byte order, as every generic JSON
// value) with one line feed, and recorded as `stdout` events of at most
// 4096 bytes each, never splitting a UTF-8 character; the page joins the
// events of one line back together.
//
// A line is never mixed with other output: its recorder is looked up once,
// so the whole line lands in one turn's trace even while the connection is
// re-pointed at the next turn, and its events are recorded under the
// recorder's output lock, so no other thread's line (or standard-error
// piece) falls between them. Emitting reports no failure: a trace that
// cannot be written fails the turn through the recorder, and the line still
// reaches the page.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kOutputEventBytes = 4096;

// Cuts `bytes` into consecutive pieces of at most `max_bytes`, ending each
// piece (but the last) before a UTF-8 continuation byte. A run of more than
// `max_bytes` continuation bytes (not UTF-8 at all) is cut at the limit.
std::vector<std::string_view> split_output_events(std::string_view bytes, std::size_t max_bytes = kOutputEventBytes);

// Records `value` as one output line of the turn the route points at.
void emit_line(const TurnRoute& route, const core::Json& value);
// The same, for an adapter that already holds the turn's recorder.
void emit_line(TraceRecorder& recorder, const core::Json& value);

}  // namespace veltrane::runtime
