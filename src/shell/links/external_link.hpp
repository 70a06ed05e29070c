// Which links the page may hand to the user's browser: plain web links
// (http or https, with a host, without user name or password, without
// blanks or control characters), in their normalized form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::shell {

// The serialized link to open, or nothing when `text` is refused.
std::optional<std::string> normalize_external_link(std::string_view text);

}  // namespace veltrane::shell
