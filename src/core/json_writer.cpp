/*
 * Writes Json values as text, either compact or with two blanks of indent per level. write_value
 * picks the form by type and calls write_object and write_array, which call it again for what they
 * hold, so nesting uses the call stack. The text is appended to the caller's string, with an
 * indent of 0 meaning compact throughout. Strings are escaped through a table built at compile
 * time, and finite doubles are laid out by hand from their shortest exact digits so that they
 * always show a point or an exponent.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/json.hpp"

namespace veltrane::core {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// 0 = written as is, otherwise the character after the backslash ('u' for \u00xx).
constexpr std::array<char, 256> make_escape_table() {
    std::array<char, 256> table{};
    // Fills all control characters first; the lines below then replace those that have a short
    // escape. Bytes from 0x80 up stay 0, so UTF-8 passes through unchanged.
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr auto kEscape = make_escape_table();

void append_integer(std::string& out, auto value) {
    // Room enough: the longest 64-bit integer takes 20 characters, sign included. to_chars writes
    // no closing zero, so the end comes from its result.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void write_value(std::string& out, const Json& value, int indent, int level);

void newline_and_indent(std::string& out, int indent, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

void write_object(std::string& out, const Json& value, int indent, int level) {
    const auto& object = *value.get_ptr<const Json::object_t*>();
    // Empty containers stay on one line in the indented form too.
    if (object.empty()) {
        out.append("{}");
        return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : object) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline_and_indent(out, indent, level + 1);
        append_json_string(out, key);
        out.append(indent > 0 ? ": " : ":");
        write_value(out, member, indent, level + 1);
    }
    // The closing bracket goes back to the container's own level, one less than its members.
    if (indent > 0) newline_and_indent(out, indent, level);
    out.push_back('}');
}

void write_array(std::string& out, const Json& value, int indent, int level) {
    const auto& array = *value.get_ptr<const Json::array_t*>();
    if (array.empty()) {
        out.append("[]");
        return;
    }
    out.push_back('[');
    bool first = true;
    for (const auto& element : array) {
        if (!first) out.push_back(',');
        first = false;
        if (indent > 0) newline_and_indent(out, indent, level + 1);
        write_value(out, element, indent, level + 1);
    }
    if (indent > 0) newline_and_indent(out, indent, level);
    out.push_back(']');
}

void write_value(std::string& out, const Json& value, int indent, int level) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            out.append("null");
            return;
        case Json::value_t::boolean:
            out.append(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
            append_integer(out, value.get<Json::number_integer_t>());
            return;
        case Json::value_t::number_unsigned:
            append_integer(out, value.get<Json::number_unsigned_t>());
            return;
        case Json::value_t::number_float:
            append_json_double(out, value.get<double>());
            return;
        case Json::value_t::string:
            append_json_string(out, *value.get_ptr<const Json::string_t*>());
            return;
        case Json::value_t::object:
            write_object(out, value, indent, level);
            return;
        case Json::value_t::array:
            write_array(out, value, indent, level);
            return;
        case Json::value_t::binary:
            // Never produced by our reader; written as the byte list JSON would hold.
            out.push_back('[');
            // Each byte becomes a number from 0 to 255, with no line breaks even when indenting:
            // bytes 0x41 0x0A give [65,10]. A deferred value must be expanded before writing, or
            // it comes out like this.
            for (std::size_t i = 0; i < value.get_binary().size(); ++i) {
                if (i > 0) out.push_back(',');
                append_integer(out, static_cast<unsigned>(value.get_binary()[i]));
            }
            out.push_back(']');
            return;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    // Start of the stretch not yet copied. Plain characters are appended in whole runs: for a,
    // line feed, b the loop copies "a", writes \n, moves the start to 2, and the final append
    // copies "b".
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed, and a byte above 0x7F would then be a negative index.
        const char escape = kEscape[static_cast<unsigned char>(text[i])];
        if (escape == 0) continue;
        out.append(text.data() + run_start, i - run_start);
        run_start = i + 1;
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            const auto byte = static_cast<unsigned char>(text[i]);
            out.append("00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out.push_back('"');
}

void append_json_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        // JSON has no form for these; the reader never produces them.
        out.append("null");
        return;
    }
    char buffer[40];
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    // The sign is written at once, so the layouts below deal with digits only; negative zero comes
    // out as -0.0.
    if (scientific.front() == '-') {
        out.push_back('-');
        scientific.remove_prefix(1);
    }
    const auto e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    // Copied into a string because atoi needs a closing zero, which the view lacks. It reads "+03"
    // as 3.
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    // value = digits * 10^k, with 10^(kk-1) <= value < 10^kk
    const int k = exponent - (length - 1);
    // The number of digits before the decimal point. 1234.5 is 1.2345e+03, so digits is 12345,
    // exponent 3, length 5, k -1 and kk 4.
    const int kk = exponent + 1;

    if (k >= 0 && kk <= 16) {
        // Whole numbers: 1500 has digits 15 and k 2, giving 1500.0. The added .0 keeps it a float
        // when read again. 1e15 still fits with kk 16; 1e16 has kk 17 and takes the exponent form.
        out.append(digits);
        out.append(static_cast<std::size_t>(k), '0');
        out.append(".0");
    } else if (kk > 0 && kk <= 16) {
        // k is negative here, so at least one digit is left after the point: 1234.5 splits into
        // 1234 and 5.
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Small values get -kk zeros after the point: 0.00012 has kk -3 and so three zeros, then
        // 12. The smallest kk allowed is -4.
        out.append("0.");
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits);
    } else {
        // Everything larger or smaller: 1.2e-06 has kk -5 and becomes 1.2e-6, and a single digit
        // gets no point, as in 1e16. The exponent has no plus sign or leading zeros.
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        append_integer(out, kk - 1);
    }
}

void append_json_compact(std::string& out, const Json& value) { write_value(out, value, 0, 0); }

std::string write_json_compact(const Json& value) {
    std::string out;
    write_value(out, value, 0, 0);
    return out;
}

std::string write_json_pretty(const Json& value) {
    std::string out;
    write_value(out, value, 2, 0);
    return out;
}

}  // namespace veltrane::core
