#include "discovery/config_toml.hpp"

#include <algorithm>
#include <vector>

#include "core/json.hpp"

namespace veltrane::discovery {

namespace {

// Moves past the string that starts at `i` (its opening quote), escapes and
// the three-quote forms included; a string left open ends at the text's end
// (or, for one-line strings, its line), where the parser will refuse it.
std::size_t skip_string(std::string_view text, std::size_t i) {
    const char quote = text[i];
    const bool escapes = quote == '"';
    if (text.substr(i, 3) == std::string(3, quote)) {
        for (std::size_t j = i + 3; j < text.size(); ++j) {
            if (escapes && text[j] == '\\') {
                ++j;
            } else if (text.substr(j, 3) == std::string(3, quote)) {
                // A closing run may hold up to two more quotes that belong to the string.
                while (j + 3 < text.size() && text[j + 3] == quote) ++j;
                return j + 3;
            }
        }
        return text.size();
    }
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (escapes && text[j] == '\\') {
            ++j;
        } else if (text[j] == quote || text[j] == '\n') {
            return j + 1;
        }
    }
    return text.size();
}

}  // namespace

std::size_t toml_nesting_bound(std::string_view text, std::size_t stop_above) {
    struct Open {
        char bracket;       // '[' (array) or '{' (inline table)
        std::size_t depth;  // its own depth
    };
    std::vector<Open> open;
    std::size_t deepest = 0;
    std::size_t table_depth = 0;  // the depth of the table the last header opened
    std::size_t key_parts = 0;    // parts of the key being read
    std::size_t value_depth = 0;  // the depth a container starting here would have
    bool in_key = true;           // reading a key (line start, or after '{' or ',' in an inline table)
    bool in_header = false;
    bool array_header = false;
    bool line_start = true;

    const auto note = [&](std::size_t depth) { deepest = std::max(deepest, depth); };
    const auto key_base = [&] { return open.empty() ? table_depth : open.back().depth; };

    for (std::size_t i = 0; i < text.size() && deepest <= stop_above;) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = skip_string(text, i);
            line_start = false;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        ++i;
        if (c == '\n') {
            if (open.empty()) {
                in_key = true;
                in_header = false;
                key_parts = 0;
                line_start = true;
            }
            continue;
        }
        const bool at_line_start = line_start;
        line_start = false;
        if (in_header) {
            if (c == '.') {
                note(++key_parts);
            } else if (c == ']') {
                // An array of tables adds the array above the table it opens.
                table_depth = key_parts + (array_header ? 2 : 1);
                in_header = false;
                in_key = false;  // the rest of the header line holds nothing that nests
            }
            continue;
        }
        if (c == '[' && at_line_start && open.empty()) {
            in_header = true;
            key_parts = 0;
            array_header = i < text.size() && text[i] == '[';
            if (array_header) ++i;
            note(array_header ? 2 : 1);
            continue;
        }
        if (in_key) {
            if (c == '.') {
                ++key_parts;
            } else if (c == '=') {
                value_depth = key_base() + key_parts + 1;
                note(value_depth);
                in_key = false;
            } else if (c == '}' && !open.empty()) {  // an empty inline table
                open.pop_back();
                in_key = false;
            }
            note(key_base() + key_parts + 1);
            continue;
        }
        if (c == '[' || c == '{') {
            open.push_back({c, value_depth});
            note(value_depth);
            if (c == '[') {
                value_depth = value_depth + 1;
            } else {
                in_key = true;
                key_parts = 0;
            }
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
            if (!open.empty() && open.back().bracket == '[') value_depth = open.back().depth + 1;
        } else if (c == ',' && !open.empty()) {
            if (open.back().bracket == '{') {
                in_key = true;
                key_parts = 0;
            } else {
                value_depth = open.back().depth + 1;
            }
        }
    }
    return deepest;
}

std::optional<toml::table> parse_config_toml(std::string_view text) {
    // The root table counts as JSON's root value does.
    if (toml_nesting_bound(text, core::kMaxJsonDepth) + 1 > core::kMaxJsonDepth) return std::nullopt;
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;  // its message quotes the file: never shown
    }
}

bool read_toml_string(const toml::table& table, std::string_view key, std::optional<std::string>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return true;
    const auto* text = node->as_string();
    if (text == nullptr) return false;
    out = text->get();
    return true;
}

}  // namespace veltrane::discovery
