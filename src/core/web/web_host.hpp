// The host of a web address: bracketed IPv6, IPv4 in any of the legacy
// number forms, or a domain taken to ASCII through IDNA (UTS #46), each in
// its serialized form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::core {

// `input` is the host text as it stands in the address (percent-encoded
// bytes allowed, never empty). Nothing when it is not a valid host.
std::optional<std::string> parse_web_host(std::string_view input);

// UTS #46 ToASCII with the browser settings: no hyphen or DNS length
// checks, no STD3 rules, nontransitional, bidi and joiner checks on.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace veltrane::core
