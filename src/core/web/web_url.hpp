// Absolute web addresses (http and https) parsed and serialized the way
// browsers do it (the URL Standard's parser for these two schemes, without a
// base URL), so that a link is opened exactly as the page's browser engine
// would read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::core {

struct WebUrl {
    std::string scheme;    // "http" or "https"
    std::string username;  // percent-encoded, empty when absent
    std::string password;  // percent-encoded, empty when absent
    std::string host;      // serialized: an ASCII domain, a dotted IPv4 address or a bracketed IPv6 address
    std::optional<std::uint16_t> port;  // absent for the scheme's default port
    std::vector<std::string> path;      // percent-encoded segments, never empty
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string serialize() const;
};

// Nothing when `text` is not an absolute http or https URL (relative
// references, other schemes and every parse failure alike).
std::optional<WebUrl> parse_web_url(std::string_view text);

}  // namespace veltrane::core
