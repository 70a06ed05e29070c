/*
 * Recognises the spellings of a configuration override among the user's arguments and extracts the
 * top-level key from its value. The value returned by config_override_at is a view into the
 * argument list, so the list must outlive it unchanged.
 */
#include "runtime/config_override.hpp"

#include "core/text.hpp"

namespace veltrane::runtime {

std::optional<ConfigOverride> config_override_at(const ArgumentList& arguments, std::size_t index) {
    const std::string_view argument = arguments[index];
    if (argument == "-c" || argument == "--config") {
        if (index + 1 >= arguments.size()) return std::nullopt;
        return ConfigOverride{argument, arguments[index + 1]};
    }
    if (argument.starts_with("--config=")) return ConfigOverride{"--config", argument.substr(9)};
    if (argument.size() > 2 && argument.starts_with("-c")) {
        std::string_view value = argument.substr(2);
        if (value.starts_with('=')) value.remove_prefix(1);
        return ConfigOverride{flag_name(argument), value};
    }
    return std::nullopt;
}

std::string config_override_key(std::string_view value, KeyTrim trim) {
    std::string_view key = core::trim_unicode_whitespace(value.substr(0, value.find('=')));
    key = key.substr(0, key.find('.'));
    // For `"features" .x=true` the cut leaves a space after the closing quote. each_part trims it
    // and returns features; outer keeps it, so the closing quote is not stripped.
    if (trim == KeyTrim::each_part) key = core::trim_unicode_whitespace(key);
    const auto is_quote = [](char c) { return c == '"' || c == '\''; };
    while (!key.empty() && is_quote(key.front())) key.remove_prefix(1);
    while (!key.empty() && is_quote(key.back())) key.remove_suffix(1);
    if (trim == KeyTrim::each_part) key = core::trim_unicode_whitespace(key);
    return std::string(key);
}

}  // namespace veltrane::runtime
