/*
 * Turns version text into numbers and identifier lists, prints them back and ranks two versions.
 * parse_semver cuts the text from the right, build metadata first, then the pre-release, then
 * reads the three numbers, and gives up at the first part that breaks a rule. compare_semver
 * starts at the major number, ends at the build metadata and stops at the first difference.
 */
#include "updates/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace veltrane::updates {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// "0" is read and "01" is not. A number above 18446744073709551615 makes from_chars report an
// error, so it is refused instead of wrapping.
std::optional<std::uint64_t> read_number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers, none empty; numeric ones of a pre-release have
// no leading zeros.
std::optional<std::vector<std::string>> read_identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), identifier_char)) return std::nullopt;
        if (pre_release && all_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
        parts.emplace_back(part);
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers by value (then by length, for build metadata's
// leading zeros) below alphanumeric ones, which compare as ASCII text.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes "0".
        // Without zeros in front the longer number is the larger, and equal lengths compare as
        // text, so 9 ranks below 10 and long numbers cannot overflow.
        const std::string_view a_value = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size() - 1));
        const std::string_view b_value = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size() - 1));
        if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
        if (const auto by_value = a_value <=> b_value; by_value != 0) return by_value;
        return a.size() <=> b.size();
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (const auto order = compare_identifier(a[i], b[i]); order != 0) return order;
    }
    // All shared identifiers are equal, so the longer list ranks higher: "beta" below "beta.2".
    return a.size() <=> b.size();
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += i == 0 ? lead : '.';
        out += parts[i];
    }
}

}  // namespace

std::string SemVer::print() const {
    std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    append_joined(out, '-', pre);
    append_joined(out, '+', build);
    return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    std::string_view rest = text;
    // The plus is cut off first because build metadata may itself contain hyphens: in "1.4.0+a-b"
    // the hyphen must not start a pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = read_identifiers(rest.substr(plus + 1), false);
        if (!build) return std::nullopt;
        version.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    if (const std::size_t minus = rest.find('-'); minus != std::string_view::npos) {
        auto pre = read_identifiers(rest.substr(minus + 1), true);
        if (!pre) return std::nullopt;
        version.pre = std::move(*pre);
        rest = rest.substr(0, minus);
    }
    std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? rest.find('.') : rest.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const auto number = read_number(rest.substr(0, dot));
        if (!number) return std::nullopt;
        *numbers[i] = *number;
        // After the third number dot + 1 lies past the end, and remove_prefix must not go beyond
        // the size.
        rest.remove_prefix(std::min(dot + 1, rest.size()));
    }
    return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // Needed because compare_identifiers would rank the empty list lowest, putting 1.4.0 below
    // 1.4.0-beta.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto order = compare_identifiers(a.pre, b.pre); order != 0) return order;
    return compare_identifiers(a.build, b.build);
}

}  // namespace veltrane::updates
