// One pass over the bytes with nothing built and no token copied: checking
// a request of tens of megabytes costs about as much as reading it. Where a
// case is rare and fiddly (a number at the edge of the double range, a
// byte order mark) the answer is "not sure" and the strict reader decides.
#include "core/json_quick_check.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/text.hpp"

namespace veltrane::core {
namespace {

class QuickChecker {
public:
    QuickChecker(std::string_view text, std::size_t max_depth)
        : text_(text),
          begin_(reinterpret_cast<const unsigned char*>(text.data())),
          at_(begin_),
          end_(begin_ + text.size()),
          max_depth_(max_depth) {}

    bool run() {
        skip_blanks();
        for (;;) {
            if (!value()) return false;
            // After a value: close containers and find the next value, if any.
            for (;;) {
                skip_blanks();
                if (open_.empty()) return at_ == end_;
                if (at_ == end_) return false;
                const bool in_object = open_.back() == '{';
                if (*at_ == (in_object ? '}' : ']')) {
                    ++at_;
                    open_.pop_back();
                    continue;
                }
                if (*at_ != ',') return false;
                ++at_;
                skip_blanks();
                if (in_object && !key()) return false;
                break;
            }
        }
    }

    // Whether a blank stood between two tokens (or around the value).
    bool saw_blanks() const { return saw_blanks_; }

private:
    void skip_blanks() {
        const unsigned char* from = at_;
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
        if (at_ != from) saw_blanks_ = true;
    }

    // One value; a container is entered and its first value read, so a
    // value has been read whenever this returns true.
    bool value() {
        for (;;) {
            if (at_ == end_) return false;
            const unsigned char c = *at_;
            if (c == '"') return string();
            if (c == 't') return literal("true");
            if (c == 'f') return literal("false");
            if (c == 'n') return literal("null");
            if (c != '{' && c != '[') return number();
            if (open_.size() >= max_depth_) return false;
            open_.push_back(static_cast<char>(c));
            ++at_;
            skip_blanks();
            if (at_ != end_ && *at_ == (c == '{' ? '}' : ']')) {
                ++at_;
                open_.pop_back();
                return true;
            }
            if (c == '{' && !key()) return false;
        }
    }

    // A member's key and its colon, leaving the reader on the value.
    bool key() {
        if (at_ == end_ || *at_ != '"' || !string()) return false;
        skip_blanks();
        if (at_ == end_ || *at_ != ':') return false;
        ++at_;
        skip_blanks();
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
        if (std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

    // The number grammar, and finite: the leading digit's power of ten,
    // from the digits and the exponent, stays below 308 (10^308 is below the
    // largest double); a zero is finite whatever its exponent.
    bool number() {
        if (at_ != end_ && *at_ == '-') ++at_;
        if (at_ == end_ || !is_digit(*at_)) return false;
        long long leading_power = -1;  // power of ten of the first nonzero digit, before the exponent
        bool nonzero = false;
        if (*at_ == '0') {
            ++at_;
        } else {
            for (; at_ != end_ && is_digit(*at_); ++at_) ++leading_power;
            nonzero = true;
        }
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (at_ == end_ || !is_digit(*at_)) return false;
            for (long long place = -1; at_ != end_ && is_digit(*at_); ++at_, --place) {
                if (!nonzero && *at_ != '0') {
                    nonzero = true;
                    leading_power = place;
                }
            }
        }
        long long exponent = 0;
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            bool negative = false;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) negative = *at_++ == '-';
            if (at_ == end_ || !is_digit(*at_)) return false;
            for (; at_ != end_ && is_digit(*at_); ++at_) {
                if (exponent < 100'000'000) exponent = exponent * 10 + (*at_ - '0');
            }
            if (negative) exponent = -exponent;
        }
        return !nonzero || leading_power + exponent < 308;
    }

    // Moves past printable ASCII other than '"' and '\\', eight bytes at a
    // time while whole words of it remain: most of a large text is string
    // content of this kind.
    void skip_plain_text() {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        const auto has_zero_byte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
        while (end_ - at_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at_, sizeof word);
            // A byte below 0x20 or from 0x80 on, a quote or a backslash stops the run.
            const std::uint64_t special = ((word - kOnes * 0x20) | word | has_zero_byte(word ^ (kOnes * '"')) |
                                           has_zero_byte(word ^ (kOnes * '\\'))) &
                                          kHighs;
            if (special != 0) break;
            at_ += 8;
        }
        while (at_ != end_ && *at_ >= 0x20 && *at_ < 0x80 && *at_ != '"' && *at_ != '\\') ++at_;
    }

    // `at_` is on the opening quote; ends past the closing one.
    bool string() {
        ++at_;
        for (;;) {
            skip_plain_text();
            if (at_ == end_) return false;
            const unsigned char c = *at_;
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape()) return false;
                continue;
            }
            if (!utf8_sequence()) return false;
        }
    }

    // Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8_sequence() {
        const std::size_t length = utf8_sequence_length(text_, static_cast<std::size_t>(at_ - begin_));
        at_ += length;
        return length > 0;
    }

    // `at_` is on the backslash.
    bool escape() {
        if (end_ - at_ < 2) return false;
        const unsigned char c = at_[1];
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
            at_ += 2;
            return true;
        }
        if (c != 'u') return false;
        const int unit = code_unit(at_ + 2);
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        at_ += 6;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate needs its low one at once.
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
        const int second = code_unit(at_ + 2);
        if (second < 0xDC00 || second > 0xDFFF) return false;
        at_ += 6;
        return true;
    }

    // The four hex digits at `from`, or -1.
    int code_unit(const unsigned char* from) const {
        if (end_ - from < 4) return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(static_cast<char>(from[i]));
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    std::string_view text_;
    const unsigned char* begin_;
    const unsigned char* at_;
    const unsigned char* end_;
    std::size_t max_depth_;
    std::string open_;  // '{' or '[' for each container open
    bool saw_blanks_ = false;
};

}  // namespace

bool plainly_valid_json(std::string_view text, std::size_t max_depth) {
    return QuickChecker(text, max_depth).run();
}

bool plainly_valid_compact_json(std::string_view text, std::size_t max_depth) {
    QuickChecker checker(text, max_depth);
    return checker.run() && !checker.saw_blanks();
}

}  // namespace veltrane::core
