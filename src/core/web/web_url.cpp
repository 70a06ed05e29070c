/*
 * Parses absolute http and https addresses into their components and writes them back in
 * normalized form. The text is cleaned first, then one parser object reads it left to right
 * through a shared position: scheme, user info, host and port, path, query, fragment. Each step
 * leaves the position where the next one starts, so the order is fixed. The first three steps can
 * refuse the address; the rest accept whatever remains and percent-encode it. Components are
 * stored already encoded, so serializing only joins them with their delimiters.
 */
#include "core/web/web_url.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "core/web/web_host.hpp"

namespace veltrane::core {

namespace {

// Which characters each component writes as %XX (every byte beyond ASCII always).
enum class EncodeSet { userinfo, path, query, fragment };

// "%" is in none of the sets, so escapes already in the input stay as they are: "%20" does not
// become "%2520".
bool needs_encoding(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    std::string_view extra;
    switch (set) {
        case EncodeSet::fragment: extra = " \"<>`"; break;
        case EncodeSet::query: extra = " \"#<>'"; break;
        case EncodeSet::path: extra = " \"#<>?`{}"; break;
        case EncodeSet::userinfo: extra = " \"#<>?`{}/:;=@[\\]^|"; break;
    }
    return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

void append_encoded(std::string& out, char c, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    if (!needs_encoding(byte, set)) {
        out += c;
        return;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_lower(x) == to_lower(y); });
}

// The path reader keeps "%2e" undecoded, so the encoded spelling of a dot has to be recognised
// here, in either case.
bool is_single_dot(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_double_dot(std::string_view segment) {
    for (const std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
        if (equals_ignoring_case(segment, form)) return true;
    }
    return false;
}

// Where a host (and the authority) ends in a web address.
bool ends_authority(char c) { return c == '/' || c == '\\' || c == '?' || c == '#'; }

// The text as the parser reads it: no control characters or spaces at
// either end, no tabs or line breaks anywhere.
std::string cleaned_input(std::string_view text) {
    std::string input = core::utf8_lossy(text);
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(input.begin(), input.end(), is_c0_or_space);
    const auto last = std::find_if_not(input.rbegin(), input.rend(), is_c0_or_space).base();
    std::string cleaned;
    // For text of nothing but spaces `first` is the end and `last` the beginning, so the loop must
    // test with "<"; "!=" would run past the end.
    for (auto it = first; it < last; ++it) {
        if (*it != '\t' && *it != '\n' && *it != '\r') cleaned += *it;
    }
    return cleaned;
}

class WebUrlParser {
public:
    explicit WebUrlParser(std::string input) : input_(std::move(input)) {}

    std::optional<WebUrl> parse() {
        // The short-circuit keeps the reading order and stops at the first refusal. The result is
        // moved out at the end, so a parser object serves for one parse.
        if (!read_scheme() || !read_authority() || !read_host_and_port()) return std::nullopt;
        read_path();
        if (at() == '?') read_query();
        if (at() == '#') read_fragment();
        return std::move(url_);
    }

private:
    static constexpr char kEnd = '\0';  // what at() answers past the end of the input
    // A NUL byte in the input gives the same answer as the end, so code that must tell them apart
    // also asks more().
    char at() const { return p_ < input_.size() ? input_[p_] : kEnd; }
    bool more() const { return p_ < input_.size(); }

    bool read_scheme() {
        if (!is_ascii_alpha(at())) return false;  // a relative reference: there is no base to resolve it against
        std::string scheme;
        while (more() && (is_ascii_alpha(at()) || is_ascii_digit(at()) || at() == '+' || at() == '-' || at() == '.')) {
            scheme += to_lower(at());
            ++p_;
        }
        // The scheme was lower-cased while reading, so "HTTPS:" passes. Slashes after the colon
        // are optional: "http:example.com" is accepted too.
        if (at() != ':' || (scheme != "http" && scheme != "https")) return false;
        ++p_;
        url_.scheme = std::move(scheme);
        // Any run of slashes and backslashes leads to the authority.
        while (at() == '/' || at() == '\\') ++p_;
        return true;
    }

    // User name and password, up to the last "@" before the host.
    bool read_authority() {
        std::string buffer;
        bool at_sign_seen = false;
        bool password_seen = false;
        for (;; ++p_) {
            const char c = at();
            if (more() && c == '@') {
                // An "@" turned out not to be the last one, so the earlier one belongs to the user
                // info. For "a@b@host" the second round adds "%40b" to "a", giving the user name
                // "a%40b".
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (const char b : buffer) {
                    // Only the first ":" separates name from password; later ones are encoded, so
                    // "u:p:q@" gives "u" and "p%3Aq".
                    if (b == ':' && !password_seen) {
                        password_seen = true;
                        continue;
                    }
                    append_encoded(password_seen ? url_.password : url_.username, b, EncodeSet::userinfo);
                }
                buffer.clear();
            } else if (!more() || ends_authority(c)) {
                if (at_sign_seen && buffer.empty()) return false;
                // What follows the last "@" is host and port, not user info. `buffer` holds
                // exactly those raw bytes here, so its size takes the position back to their start
                // for read_host_and_port.
                p_ -= buffer.size();
                return true;
            } else {
                buffer += c;
            }
        }
    }

    bool read_host_and_port() {
        std::string buffer;
        bool inside_brackets = false;
        // Colons inside brackets belong to an IPv6 address: "[::1]:8080" gives the host "[::1]"
        // and stops at the colon before the port.
        for (; more() && !ends_authority(at()) && (at() != ':' || inside_brackets); ++p_) {
            if (at() == '[') inside_brackets = true;
            if (at() == ']') inside_brackets = false;
            buffer += at();
        }
        if (buffer.empty()) return false;
        auto host = parse_web_host(buffer);
        if (!host) return false;
        url_.host = std::move(*host);
        if (at() != ':') return true;

        ++p_;
        unsigned long port = 0;
        bool has_digits = false;
        for (; more() && !ends_authority(at()); ++p_) {
            if (!is_ascii_digit(at())) return false;
            // Clamping to 65536 prevents overflow on long digit runs and still leaves the value
            // out of range for the check below. Leading zeros do no harm: "00080" is 80.
            port = std::min(port * 10 + static_cast<unsigned long>(at() - '0'), 65536UL);
            has_digits = true;
        }
        if (!has_digits) return true;
        if (port > 65535) return false;
        const unsigned long default_port = url_.scheme == "https" ? 443 : 80;
        if (port != default_port) url_.port = static_cast<std::uint16_t>(port);
        return true;
    }

    void read_path() {
        if (at() == '/' || at() == '\\') ++p_;
        std::string segment;
        for (;; ++p_) {
            const char c = at();
            if (more() && c != '/' && c != '\\' && c != '?' && c != '#') {
                append_encoded(segment, c, EncodeSet::path);
                continue;
            }
            const bool slash = more() && (c == '/' || c == '\\');
            if (is_double_dot(segment)) {
                // ".." at the top has nothing to remove and is dropped. "/a/../b" leaves just "b",
                // while "/a/.." removes "a" and adds an empty segment, giving "/".
                if (!url_.path.empty()) url_.path.pop_back();
                if (!slash) url_.path.emplace_back();
            } else if (is_single_dot(segment)) {
                if (!slash) url_.path.emplace_back();
            } else {
                url_.path.push_back(segment);
            }
            segment.clear();
            if (!slash) return;
        }
    }

    void read_query() {
        std::string query;
        // The first step skips the "?". A bare "?" still stores an empty query, which differs from
        // none: serialize() writes the "?" again. Fragments work the same way.
        for (++p_; more() && at() != '#'; ++p_) append_encoded(query, at(), EncodeSet::query);
        url_.query = std::move(query);
    }

    void read_fragment() {
        std::string fragment;
        for (++p_; more(); ++p_) append_encoded(fragment, at(), EncodeSet::fragment);
        url_.fragment = std::move(fragment);
    }

    std::string input_;
    std::size_t p_ = 0;
    WebUrl url_;
};

}  // namespace

std::string WebUrl::serialize() const {
    std::string out = scheme + "://";
    // A password without a user name still needs the "@" part and is written as ":password@".
    if (!username.empty() || !password.empty()) {
        out += username;
        if (!password.empty()) out += ":" + password;
        out += '@';
    }
    out += host;
    if (port) out += ":" + std::to_string(*port);
    for (const auto& segment : path) out += "/" + segment;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<WebUrl> parse_web_url(std::string_view text) { return WebUrlParser(cleaned_input(text)).parse(); }

}  // namespace veltrane::core
