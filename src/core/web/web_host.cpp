/*
 * Turns the host text of a web address into its canonical form, or nothing when it is invalid.
 * Bracketed text goes only through the IPv6 parser and serializer. Other text is percent-decoded,
 * repaired to valid UTF-8 and converted to ASCII, and only then tested for forbidden characters
 * and for a numeric last part, which makes it an IPv4 address or an error. That order matters,
 * because decoding and conversion can produce dots, digits and delimiters that the raw text did
 * not show.
 */
#include "core/web/web_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/text.hpp"

namespace veltrane::core {

namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;


// The result has at least one part, even for empty text, so callers may use back() at once. A
// trailing dot gives an empty last part. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, octal after a leading 0, or
// hexadecimal after 0x. Values are capped far above 2^32, which every
// caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        // A lone "0" is too short for this branch and stays decimal. "010" is 8, and "08" is
        // refused because 8 is no octal digit. "0x" with nothing after it leaves no digits to read
        // and counts as 0.
        text.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = core::hex_digit_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        // Capping at each step keeps the product below 2^45, so no run of digits, however long,
        // can wrap round to a small value.
        value = std::min(kCap, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
    }
    return value;
}

// Decides whether a domain must be read as IPv4. An all-digit last part counts even when it is no
// valid number: "example.08" answers true here and is then refused by parse_ipv4, instead of
// passing as a domain name. One trailing dot is ignored.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    // One trailing dot is allowed, as in "1.2.3.4.". A second one leaves an empty part, which
    // parse_ipv4_number refuses.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last number fills all bytes the earlier ones leave: below 2^32 when it stands alone,
    // below 2^24 after one other, below 256 after three.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t address = numbers.back();
    // "127.1" becomes (127 << 24) + 1, which is 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto more = [&] { return p < input.size(); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // `compress` is the index just after the first zero piece that "::" stands for; the pieces
        // read from there on are moved to the end later. Since `piece` advances too, "::" takes up
        // at least one piece.
        compress = ++piece;
    }
    while (more()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && more() && core::hex_digit_value(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(core::hex_digit_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // The last 32 bits written as an IPv4 address.
            if (length == 0 || piece > 6) return std::nullopt;
            // These digits were read as hexadecimal before the dot showed up, so go back and read
            // them again as decimal.
            p -= length;
            int numbers_seen = 0;
            while (more()) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) return std::nullopt;
                    ++p;
                }
                if (!is_ascii_digit(at(p))) return std::nullopt;
                std::optional<unsigned> part;
                while (is_ascii_digit(at(p))) {
                    const unsigned digit = static_cast<unsigned>(at(p) - '0');
                    if (!part) {
                        part = digit;
                    } else if (*part == 0) {
                        return std::nullopt;  // no leading zeros
                    } else {
                        *part = *part * 10 + digit;
                    }
                    if (*part > 255) return std::nullopt;
                    ++p;
                }
                // Two decimal numbers share one 16-bit piece: 192 and 168 give 0xC0A8. `piece`
                // therefore moves on after the second and the fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is refused; for "1::" the second colon is still ahead and
            // is handled by the next round.
            if (!more()) return std::nullopt;
        } else if (more()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, and the zeros they displace
        // fill the gap. For "::1", `compress` is 1 and `piece` is 2, so one swap takes the 1 from
        // index 1 to index 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of two or more zero pieces is written "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0) ++run;
        // The strict comparison keeps the first of equally long runs, and starting `best` at 1
        // leaves a single zero piece written as "0".
        if (run > best) {
            best = run;
            compress = i;
        }
        i += run == 0 ? 1 : run;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool skipping_zeros = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (skipping_zeros && address[i] == 0) continue;
        skipping_zeros = false;
        if (compress == i) {
            // After an earlier piece one colon has already been written, so one more completes
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            skipping_zeros = true;
            continue;
        }
        std::string piece;
        // The piece.empty() test makes a zero value yield one "0"; other values come out without
        // leading zeros.
        for (unsigned value = address[i]; piece.empty() || value != 0; value >>= 4) piece.insert(0, 1, kHex[value & 0xF]);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A "%" without two hexadecimal digits after it is copied as it is. The forbidden-byte
        // check refuses it later if it is still in the ASCII domain.
        if (input[i] == '%' && i + 2 < input.size() && core::hex_digit_value(input[i + 1]) >= 0 &&
            core::hex_digit_value(input[i + 2]) >= 0) {
            out += static_cast<char>(core::hex_digit_value(input[i + 1]) * 16 + core::hex_digit_value(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

// Characters a domain may not hold once it is in ASCII.
bool is_forbidden_domain_byte(unsigned char c) {
    static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
    return c <= 0x1F || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse_web_host(std::string_view input) {
    if (input.empty()) return std::nullopt;
    if (input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialize_ipv6(*address);
    }
    const std::string domain = core::utf8_lossy(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    for (const char c : *ascii) {
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
    }
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii;
}

}  // namespace veltrane::core
