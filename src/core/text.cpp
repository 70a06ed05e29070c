/*
 * Message building and UTF-8 handling on byte strings. One sequence check decides what counts as
 * well-formed; validation, lossy repair, decoding and, through decoding, trimming all follow it,
 * so they agree on where a valid character ends. Callers walk a text by index and advance by the
 * length the check reports, which is at least one byte for valid and invalid input alike, so the
 * loops end. No state is kept between calls. The checks read the byte at the given index without
 * testing it, so the index must lie inside the text.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace veltrane::core {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = values.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Once the values run out the test fails and later "{}" are copied as text. Inserted
        // values are not scanned again, so a value holding "{}" stays literal. compare() clamps at
        // the end, so a final lone "{" does not match.
        if (next != values.end() && pattern.compare(i, 2, "{}") == 0) {
            out.append(*next++);
            i += 2;
        } else {
            out.push_back(pattern[i++]);
        }
    }
    return out;
}

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* description = strerror_r(error_number, buffer, sizeof buffer);
    // The std::to_string temporary lives until this full expression ends, so the view of it in the
    // list stays valid while fill copies it.
    return fill("{} (os error {})", {description, std::to_string(error_number)});
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

namespace {

struct SequenceCheck {
    std::size_t valid_length;    // length of a complete valid sequence, 0 when invalid
    std::size_t invalid_length;  // bytes one replacement character stands for when invalid
};

// Checks the UTF-8 sequence starting at `i`. An invalid sequence is replaced
// by one U+FFFD per maximal valid prefix, as common decoders do.
SequenceCheck check_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {1, 0};
    std::size_t length = 0;
    // These bounds apply to the second byte only; later bytes take the full 0x80 to 0xBF. E0 and
    // F0 raise the low bound to refuse overlong forms, ED lowers the high one to refuse
    // surrogates, and F4 lowers it to stay within U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 upward cannot start a sequence, so one byte is
        // given up.
        return {0, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const bool in_range = i + k < s.size() &&
                              (k == 1 ? byte(i + k) >= low && byte(i + k) <= high
                                      : byte(i + k) >= 0x80 && byte(i + k) <= 0xBF);
        // The k bytes before the failing one form the valid prefix. For E2 82 41, k is 2: one
        // replacement covers E2 82, and 41 is read afresh as "A".
        if (!in_range) return {0, k};
    }
    return {length, 0};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) { return check_sequence(text, i).valid_length; }

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Eight ASCII bytes at a time: answers and events are mostly ASCII.
        if (i + 8 <= text.size()) {
            std::uint64_t block;
            // memcpy allows any alignment, and the mask tests the top bit of all eight bytes, so
            // byte order does not matter.
            std::memcpy(&block, text.data() + i, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = check_sequence(text, i).valid_length;
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void make_valid_utf8(std::string& text) {
    // utf8_lossy builds a separate string before the assignment, so reading from `text` while
    // replacing it is no conflict.
    if (!is_valid_utf8(text)) text = utf8_lossy(text);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const SequenceCheck check = check_sequence(bytes, i);
        if (check.valid_length > 0) {
            out.append(bytes.substr(i, check.valid_length));
            i += check.valid_length;
        } else {
            out.append("\xEF\xBF\xBD");
            i += check.invalid_length;
        }
    }
    return out;
}

char32_t next_utf8_scalar(std::string_view text, std::size_t& i) {
    const SequenceCheck check = check_sequence(text, i);
    if (check.valid_length == 0) {
        // Unlike utf8_lossy, this skips one byte and not the whole bad prefix: a text ending in E2
        // 82 yields two U+FFFD here but one there.
        ++i;
        return 0xFFFD;
    }
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    char32_t c = 0;
    switch (check.valid_length) {
        case 1: c = byte(0); break;
        case 2: c = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        case 3: c = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F); break;
        default: c = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
    i += check.valid_length;
    return c;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_whitespace(next_utf8_scalar(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character (at most three continuation bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t after = start;
        const char32_t c = next_utf8_scalar(text, after);
        // The decoded character must end exactly at `end`. If it does not, the tail holds stray
        // bytes, as in a space followed by 0x80, and trimming stops there instead of cutting into
        // them.
        if (after != end || !is_unicode_whitespace(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace veltrane::core
