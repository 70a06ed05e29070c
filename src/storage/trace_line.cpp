/*
 * Turns one line of a trace into a runtime event, trying a strict reader first and the general
 * JSON reader second. The strict reader moves one cursor along the line and gives up at the first
 * departure from the fixed form; its partial result is dropped, and the general reader starts
 * again from the beginning of the line. Both treat an unrecognized kind alike: the line is
 * accepted with unknown_kind set, and the event's kind is not assigned.
 */
#include "storage/trace_line.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "core/record.hpp"
#include "core/text.hpp"

namespace veltrane::storage {
namespace {

// Reads the exact form the trace writer produces without building a JSON
// value first. Anything else (other key order, blanks, \u escapes, an
// invalid byte) is left to the general reader, which then accepts it or
// names the fault; both readers agree on every line this one accepts.
class CanonicalLine {
public:
    // Only pointers are kept, so the text of the line must outlive the reader.
    explicit CanonicalLine(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

    std::optional<TraceLine> read() {
        TraceLine parsed;
        core::RuntimeEvent& event = parsed.event;
        std::string kind;
        // Each call that succeeds leaves the cursor just past what it matched, and the chain stops
        // at the first that fails. The order of the operands is therefore the order the members
        // must have in the line.
        if (!literal("{\"id\":") || !string(event.id) || !literal(",\"taskId\":") || !string(event.task_id) ||
            !literal(",\"runId\":") || !string(event.run_id) || !literal(",\"memberId\":") ||
            !string(event.member_id) || !literal(",\"timestamp\":") || !string(event.timestamp) ||
            !literal(",\"kind\":") || !string(kind) || !literal(",\"text\":") || !string(event.text)) {
            return std::nullopt;
        }
        // The member may be absent, but once its name has matched, an integer must follow; null or
        // 1.5 sends the line to the general reader.
        if (literal(",\"exitCode\":")) {
            event.exit_code = integer();
            if (!event.exit_code) return std::nullopt;
        }
        // After the brace only the end of the line or a single newline may follow. A carriage
        // return or a second newline is left to the general reader.
        if (!literal("}") || !(at_ == end_ || (at_ + 1 == end_ && *at_ == '\n'))) return std::nullopt;
        const auto known = core::parse_runtime_event_kind(kind);
        parsed.unknown_kind = !known.has_value();
        if (known) event.kind = *known;
        return parsed;
    }

private:
    // Moves the cursor only on a full match, so a failed try for exitCode leaves it in place for
    // the closing brace.
    bool literal(std::string_view text) {
        if (static_cast<std::size_t>(end_ - at_) < text.size() || std::string_view(at_, text.size()) != text) return false;
        at_ += text.size();
        return true;
    }

    // A JSON string of plain characters and two-character escapes, valid UTF-8.
    bool string(std::string& out) {
        if (at_ == end_ || *at_ != '"') return false;
        ++at_;
        // Start of the plain characters not yet copied. They are appended in one piece at an
        // escape or at the closing quote, so a string without escapes takes a single append.
        const char* run = at_;
        while (at_ != end_) {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte == '"') {
                out.append(run, at_);
                ++at_;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (byte < 0x20) return false;
            if (byte == '\\') {
                out.append(run, at_);
                if (end_ - at_ < 2) return false;
                // Zero can mean failure because no two-character escape stands for a zero byte.
                const char decoded = unescape(at_[1]);
                if (decoded == 0) return false;
                out.push_back(decoded);
                at_ += 2;
                run = at_;
            } else if (byte < 0x80) {
                ++at_;
            } else {
                // Steps over a whole multi-byte character at once; a length of zero rejects the
                // line.
                const std::size_t length = core::utf8_sequence_length(std::string_view(at_, end_), 0);
                if (length == 0) return false;
                at_ += length;
            }
        }
        return false;
    }

    static char unescape(char c) {
        switch (c) {
            case '"': return '"';
            case '\\': return '\\';
            case '/': return '/';
            case 'b': return '\b';
            case 'f': return '\f';
            case 'n': return '\n';
            case 'r': return '\r';
            case 't': return '\t';
            default: return 0;  // \u and anything else: the general reader decides
        }
    }

    // A JSON integer without fraction or exponent that fits 32 bits.
    std::optional<std::int32_t> integer() {
        const bool negative = at_ != end_ && *at_ == '-';
        if (negative) ++at_;
        if (at_ == end_ || *at_ < '0' || *at_ > '9') return std::nullopt;
        // JSON has no leading zeros: 0 passes, 07 does not.
        if (*at_ == '0' && at_ + 1 != end_ && at_[1] >= '0' && at_[1] <= '9') return std::nullopt;
        std::int64_t value = 0;
        int digits = 0;
        for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
            // Ten digits are enough for any 32-bit value and keep the sum at 9999999999 or less,
            // which 64 bits hold easily. The range is checked after the sign is applied, so
            // -2147483648 passes while 2147483648 is refused.
            if (++digits > 10) return std::nullopt;
            value = value * 10 + (*at_ - '0');
        }
        if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return std::nullopt;
        if (negative) value = -value;
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }

    const char* at_;
    const char* end_;
};

}  // namespace

std::expected<TraceLine, std::string> parse_trace_line(std::string_view line) {
    if (auto canonical = CanonicalLine(line).read()) return std::move(*canonical);

    // A repeated member name is an error here. The strict reader cannot accept one, since it takes
    // each name once and in its place.
    auto value = core::parse_json(line, core::DuplicateKeys::refuse);
    if (!value) return std::unexpected(std::move(value.error()));

    TraceLine parsed;
    core::RuntimeEvent& event = parsed.event;
    // Read as plain text first, so that an unrecognized kind does not fail the whole record.
    std::string kind;
    const auto text = [](const core::Json& v) { return core::read_string(v); };
    // Each entry ties a member name to the variable it fills, so read_record delivers its values
    // into `parsed` and `kind` declared above.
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
    // Members with other names are ignored, so a line that carries extra ones is still accepted.
    if (auto read = core::read_record(*value, "RuntimeEvent", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(std::move(read.error()));
    }
    const auto known = core::parse_runtime_event_kind(kind);
    parsed.unknown_kind = !known.has_value();
    if (known) event.kind = *known;
    return parsed;
}

}  // namespace veltrane::storage
