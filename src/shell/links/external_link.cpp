#include "shell/links/external_link.hpp"

#include "core/text.hpp"
#include "core/web/web_url.hpp"

namespace veltrane::shell {

namespace {

// A parser would drop or encode blanks and line breaks; a link holding
// any is refused instead, so what opens is what the user saw.
bool has_blank_or_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = core::next_utf8_scalar(text, i);
        if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> normalize_external_link(std::string_view text) {
    if (has_blank_or_control(text)) return std::nullopt;
    if (!starts_with_ignoring_case(text, "http://") && !starts_with_ignoring_case(text, "https://")) {
        return std::nullopt;
    }
    const auto url = core::parse_web_url(text);
    if (!url || !url->username.empty() || !url->password.empty()) return std::nullopt;
    return url->serialize();
}

}  // namespace veltrane::shell
