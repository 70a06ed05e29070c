/*
 * Writes a JSON value as one compact line, cuts it into bounded views that respect UTF-8
 * characters, and gives them to the recorder in a single call.
 */
#include "runtime/native/output_line.hpp"

#include <string>

namespace veltrane::runtime {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string_view> split_output_events(std::string_view bytes, std::size_t max_bytes) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = std::min(bytes.size(), start + max_bytes);
        if (end < bytes.size()) {
            // With a limit of 4, "abc€" (3 + 3 bytes) has a continuation byte at index 4, so the
            // cut moves back to 3 and the pieces are "abc" and "€".
            std::size_t cut = end;
            while (cut > start && is_continuation_byte(bytes[cut])) --cut;
            if (cut > start) end = cut;
        }
        pieces.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return pieces;
}

void emit_line(TraceRecorder& recorder, const core::Json& value) {
    std::string line;
    line.reserve(128);
    core::append_json_compact(line, value);
    line.push_back('\n');
    // The pieces are views into `line`, which must stay unchanged until they are recorded.
    const std::vector<std::string_view> pieces = split_output_events(line);
    recorder.record_output_pieces(core::RuntimeEventKind::stdout_, pieces);
}

void emit_line(const TurnRoute& route, const core::Json& value) {
    if (auto recorder = current_recorder(*route.turn)) emit_line(*recorder, value);
}

}  // namespace veltrane::runtime
