#include <cmath>
#include <vector>

#include "core/json.hpp"
#include "core/text.hpp"

namespace veltrane::core {
namespace {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
};

TextPosition position_of(std::string_view text, std::size_t offset) {
    TextPosition at;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 0;
        } else {
            ++at.column;
        }
    }
    return at;
}

std::string located(std::string_view what, std::string_view text, std::size_t offset) {
    const TextPosition at = position_of(text, offset);
    return fill("{} at line {} column {}", {what, std::to_string(at.line), std::to_string(at.column)});
}

// Offset just past the bracket that opens container number kMaxJsonDepth + 1.
// Only used to place the error; the parse itself stopped there already.
std::size_t offset_of_excess_nesting(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i + 1;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return text.size();
}

// nlohmann's messages carry a prefix ("[json.exception.parse_error.101] parse
// error at line 1, column 2: ") that repeats what we print ourselves.
std::string describe_syntax_error(const std::string& what) {
    if (what.find("number overflow") != std::string::npos) return "number out of range";
    if (what.find("unexpected end of input; expected end of input") == std::string::npos &&
        what.find("unexpected end of input") != std::string::npos) {
        return "EOF while parsing a value";
    }
    if (what.find("expected end of input") != std::string::npos) return "trailing characters";
    std::string text = what;
    if (const auto bracket = text.find("] "); text.starts_with("[json.exception") && bracket != std::string::npos) {
        text.erase(0, bracket + 2);
    }
    if (text.starts_with("parse error")) {
        if (const auto colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
    }
    // The message quotes the bytes last read, which may be the invalid UTF-8 it complains about.
    return utf8_lossy(text);
}

class StrictDomBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    StrictDomBuilder(Json& root, std::string_view text, DuplicateKeys duplicates, std::size_t max_depth)
        : root_(root), text_(text), duplicates_(duplicates), max_depth_(max_depth) {
        stack_.reserve(16);
    }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(number_integer_t value) { return add(value); }
    bool number_unsigned(number_unsigned_t value) { return add(value); }
    bool number_float(number_float_t value, const string_t& literal) {
        if (!std::isfinite(value)) {
            error_ = fill("number out of range: {}", {literal});
            return false;
        }
        return add(value);
    }
    bool string(string_t& value) { return add(std::move(value)); }
    bool binary(binary_t&) {
        error_ = "binary values are not JSON";
        return false;
    }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        auto& object = *stack_.back()->get_ptr<Json::object_t*>();
        if (duplicates_ == DuplicateKeys::refuse && object.contains(name)) {
            error_ = fill("duplicate field `{}`", {name});
            return false;
        }
        member_ = &object[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // nlohmann counts the offending character as read; the column names it.
        error_ = located(describe_syntax_error(ex.what()), text_, position == 0 ? 0 : position);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool open(Json::value_t type) {
        if (stack_.size() >= max_depth_) {
            error_ = located("recursion limit exceeded", text_, offset_of_excess_nesting(text_, max_depth_));
            return false;
        }
        stack_.push_back(place(Json(type)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    template <class Value>
    bool add(Value&& value) {
        place(Json(std::forward<Value>(value)));
        return true;
    }

    Json* place(Json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json* parent = stack_.back();
        if (parent->is_array()) {
            auto& array = *parent->get_ptr<Json::array_t*>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    Json& root_;
    std::string_view text_;
    DuplicateKeys duplicates_;
    std::size_t max_depth_;
    std::vector<Json*> stack_;
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
    Json root;
    StrictDomBuilder builder(root, text, duplicates, max_depth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
        return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
    return root;
}

std::size_t json_depth(const Json& value) {
    // Iterative, so that values built in code cannot exhaust the stack.
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace veltrane::core
