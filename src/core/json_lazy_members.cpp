// Lazy members: a request's arguments are kept as text until a command reads
// them. The text has been checked by the strict reader before it is split
// here, so the scanner below only has to find where values end.
#include <cstring>
#include <vector>

#include "core/json_lazy_members.hpp"

namespace veltrane::core {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// `at` is on an opening quote; returns the offset past the closing one.
std::size_t end_of_string(std::string_view text, std::size_t at) {
    for (++at; at < text.size();) {
        const char* found = static_cast<const char*>(std::memchr(text.data() + at, '"', text.size() - at));
        if (found == nullptr) return text.size();
        std::size_t quote = static_cast<std::size_t>(found - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > at && text[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote + 1;
        at = quote + 1;
    }
    return text.size();
}

// `at` is on the first character of a value; returns the offset past its end.
std::size_t end_of_value(std::string_view text, std::size_t at) {
    const char first = text[at];
    if (first == '"') return end_of_string(text, at);
    if (first != '{' && first != '[') {
        while (at < text.size() && !is_blank(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
        return at;
    }
    std::size_t depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = end_of_string(text, at);
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return at + 1;
        }
        ++at;
    }
    return at;
}

struct Member {
    std::string_view key_literal;  // with its quotes and escapes
    std::string_view value;
};

// The members of the object whose text starts at `text[0] == '{'`, in order.
std::vector<Member> members_of(std::string_view text) {
    std::vector<Member> members;
    std::size_t at = skip_blanks(text, 1);
    while (at < text.size() && text[at] == '"') {
        const std::size_t key_end = end_of_string(text, at);
        const std::string_view key = text.substr(at, key_end - at);
        const std::size_t value_start = skip_blanks(text, skip_blanks(text, key_end) + 1);  // past the ':'
        const std::size_t value_end = end_of_value(text, value_start);
        members.push_back({key, text.substr(value_start, value_end - value_start)});
        at = skip_blanks(text, value_end);
        if (at < text.size() && text[at] == ',') at = skip_blanks(text, at + 1);
    }
    return members;
}

std::string key_of(std::string_view literal) {
    if (literal.find('\\') == std::string_view::npos) return std::string(literal.substr(1, literal.size() - 2));
    return parse_json(literal).value_or(Json("")).get<std::string>();
}

// A lazy node: where its value lies in the request text.
Json lazy_node(std::string_view request, std::string_view value) {
    const std::uint64_t place[2] = {static_cast<std::uint64_t>(value.data() - request.data()), value.size()};
    Json::binary_t::container_type bytes(sizeof place);
    std::memcpy(bytes.data(), place, sizeof place);
    return Json::binary(std::move(bytes), kLazyMemberSubtype);
}

// `text` is one checked value of `request` without surrounding blanks.
Json build(std::string_view request, std::string_view text, std::span<const std::string_view> object_path) {
    if (text.front() != '{') return parse_json(text).value_or(Json());
    Json object = Json::object();
    for (const Member& member : members_of(text)) {
        std::string key = key_of(member.key_literal);
        if (object_path.empty()) {
            object[key] = lazy_node(request, member.value);
        } else if (key == object_path.front()) {
            object[key] = build(request, member.value, object_path.subspan(1));
        } else {
            object[key] = parse_json(member.value).value_or(Json());
        }
    }
    return object;
}

}  // namespace

std::expected<Json, std::string> parse_json_lazy_members(std::string_view text,
                                                         std::span<const std::string_view> object_path,
                                                         std::size_t max_depth) {
    if (auto checked = check_json(text, max_depth); !checked) return std::unexpected(std::move(checked.error()));
    const std::size_t start = skip_blanks(text, 0);
    const std::size_t end = end_of_value(text, start);
    return build(text, text.substr(start, end - start), object_path);
}

bool is_lazy_member(const Json& value) {
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kLazyMemberSubtype;
}

std::expected<Json, std::string> expand_lazy_member(const Json& value, std::string_view text,
                                                    std::span<const std::string_view> deferred_array_path) {
    const auto& bytes = value.get_binary();
    std::uint64_t place[2] = {0, 0};
    if (bytes.size() != sizeof place) return std::unexpected(std::string("not a lazy member"));
    std::memcpy(place, bytes.data(), sizeof place);
    if (place[0] > text.size() || place[1] > text.size() - place[0]) {
        return std::unexpected(std::string("lazy member outside its request text"));
    }
    return parse_json_deferring(text.substr(place[0], place[1]), deferred_array_path);
}

}  // namespace veltrane::core
