// Small text helpers shared by every subsystem: the "{}" message filler,
// operating-system error texts and quoted debug strings.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace veltrane::core {

// Replaces each "{}" of `pattern`, left to right, with the next value.
// Surplus placeholders stay as they are; other braces are literal text.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// "<description> (os error N)", the form every message holding a system error uses.
std::string os_error_text(int error_number);

// `text` in double quotes with backslash escapes (\" \\ \n \r \t \0, other
// control characters as \u{..}), as panic texts are quoted in messages.
std::string debug_quote(std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when `text` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view text);
// utf8_lossy in place, for text that is almost always valid already (and then left untouched).
void make_valid_utf8(std::string& text);

// The length of the well-formed UTF-8 sequence (ASCII included) that starts
// at byte `i`: no overlong forms, no surrogates, nothing above U+10FFFF; 0 when none does.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// Decodes the character at byte `i` of UTF-8 text and moves `i` past it; a
// byte that starts no valid sequence reads as U+FFFD and moves one byte on.
char32_t next_utf8_scalar(std::string_view text, std::size_t& i);

// The value of an ASCII hexadecimal digit (either case), -1 for any other character.
int hex_digit_value(char c);

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// C0 and C1 control characters, which never belong in a name shown to a person.
constexpr bool is_control_scalar(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The characters with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace veltrane::core
