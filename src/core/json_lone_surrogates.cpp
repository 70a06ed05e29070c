#include "core/json_lone_surrogates.hpp"

namespace veltrane::core {

namespace {

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

// The code unit of a \uXXXX escape at `at`, or none.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t at) {
    // The length test comes first, so the indexing after it stays inside the text; an escape cut
    // off by the end gives none.
    if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> mend_lone_surrogate_escapes(std::string_view json_text) {
    std::string mended;
    bool changed = false;
    std::size_t copied = 0;  // json_text before this is in `mended`
    std::size_t at = 0;
    // A backslash stands only inside a string, where it starts an escape.
    while ((at = json_text.find('\\', at)) != std::string_view::npos) {
        const std::optional<unsigned> unit = unicode_escape_at(json_text, at);
        if (!unit) {
            at += 2;  // another escape, \\ among them
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const std::optional<unsigned> next = unicode_escape_at(json_text, at + kEscapeLength);
            if (next && is_low_surrogate(*next)) {
                at += 2 * kEscapeLength;
                continue;
            }
        }
        if (!is_high_surrogate(*unit) && !is_low_surrogate(*unit)) {
            at += kEscapeLength;
            continue;
        }
        mended.append(json_text.substr(copied, at - copied));
        mended.append("\\ufffd");
        at += kEscapeLength;
        copied = at;
        changed = true;
    }
    if (!changed) return std::nullopt;
    mended.append(json_text.substr(copied));
    return mended;
}

}  // namespace veltrane::core
