#include "runtime/generic/generic_output.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/process/pipe_io.hpp"

namespace veltrane::runtime {

namespace {

// One read plus an unfinished three-byte sequence held back from the last one.
constexpr std::size_t kPendingCapacity = kOutputReadSize + 3;

// The bytes a UTF-8 sequence starting with `lead` needs, or 0 for a byte
// that starts none (ASCII, a continuation byte, an invalid lead).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `second` may follow `lead`: a sequence that can never become valid is not held back.
bool valid_second_byte(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return (second & 0xC0) == 0x80;
    }
}

// Records each line of the complete prefix of `pending` and keeps the rest.
void record_complete_pieces(TraceRecorder& recorder, core::RuntimeEventKind kind, std::string& pending) {
    const std::size_t complete = complete_output_prefix(pending);
    const std::string_view text(pending.data(), complete);
    std::size_t start = 0;
    while (start < complete) {
        const std::size_t line_feed = text.find('\n', start);
        const std::size_t end = line_feed == std::string_view::npos ? complete : line_feed + 1;
        recorder.record_output_text(kind, text.substr(start, end - start));
        start = end;
    }
    pending.erase(0, complete);
}

}  // namespace

std::size_t complete_output_prefix(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: its lead comes earlier
        const std::size_t needed = sequence_length(byte);
        if (needed <= back) return size;  // ASCII, an invalid lead, or a finished sequence
        if (back >= 2 && !valid_second_byte(byte, static_cast<unsigned char>(bytes[size - back + 1]))) return size;
        return size - back;
    }
    return size;
}

void read_generic_output(TraceRecorder& recorder, core::RuntimeEventKind kind, core::UniqueFd stream,
                         const core::OutputDrain& drain) {
    std::string pending;
    pending.reserve(kPendingCapacity);
    core::DrainPacer pacer(drain, stream.get());
    for (;;) {
        const std::optional<core::WaitLimit> limit = pacer.next_wait();
        if (!limit) break;
        core::ReadResult read = core::read_some(stream.get(), kOutputReadSize, *limit);
        if (!read.bytes.empty()) {
            pacer.took(read.bytes.size());
            pending += read.bytes;
            record_complete_pieces(recorder, kind, pending);
            continue;
        }
        if (read.end == core::ReadEnd::stopped) continue;  // the group ended: drain from now on
        if (read.end == core::ReadEnd::error) {
            recorder.append_trace_event(core::RuntimeEventKind::stderr_, "[Runtime output stream could not be read]");
        }
        break;  // end of stream, an error, or a quiet writer outside the agent's group
    }
    recorder.record_output_text(kind, pending);
}

}  // namespace veltrane::runtime
