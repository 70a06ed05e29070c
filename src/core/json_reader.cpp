/*
 * Reads JSON text through nlohmann's SAX parser, with handlers that add a nesting limit, finite
 * numbers and a rule for repeated keys. Each reading function hands a handler to run_sax; a
 * callback that returns false stops the parse, and the handler's stored message becomes the error.
 * StrictDomBuilder puts each value into the container on top of its stack, or writes the container
 * elements of one chosen array as compact text held in binary values. expand_deferred later parses
 * such text through parse_json. Checking takes a quick look first and falls back on a handler that
 * builds nothing.
 */
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/json.hpp"
#include "core/json_lazy_members.hpp"
#include "core/json_quick_check.hpp"
#include "core/json_repeated_keys.hpp"
#include "core/text.hpp"

namespace veltrane::core {
namespace {

// The value of a key repeated in its object, when repeats are marked.
constexpr std::uint64_t kRepeatedKeySubtype = 0x64;

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
};

TextPosition position_of(std::string_view text, std::size_t offset) {
    TextPosition at;
    // An offset past the end is taken as the end, so the loop never reads outside the text.
    // Columns count bytes: a two-byte UTF-8 character adds 2.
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
                // Skips the escaped character, so that the quote in \" does not end the string and
                // brackets after it are not counted.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Counts the bracket as read, as the parser's own positions do. With max_depth 2,
            // "[[[" returns 3 and the message names column 3.
            if (++depth > max_depth) return i + 1;
        } else if (c == ']' || c == '}') {
            // A closing bracket with nothing open must not wrap the unsigned count round to a huge
            // depth.
            if (depth > 0) --depth;
        }
    }
    return text.size();
}

// nlohmann's messages carry a prefix ("[json.exception.parse_error.101] parse
// error at line 1, column 2: ") that repeats what we print ourselves.
std::string describe_syntax_error(const std::string& what) {
    // nlohmann reports a literal too large for a double, such as 1e999, as a parse error with this
    // wording.
    if (what.find("number overflow") != std::string::npos) return "number out of range";
    // Must come before the next test: "unexpected end of input" itself contains "expected end of
    // input", so a text cut short would otherwise be called trailing characters.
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

// The refusals both readers share, so that checking a text and building it
// give the same message for the same fault.
std::string out_of_range(const std::string& literal) { return fill("number out of range: {}", {literal}); }

std::string too_deep(std::string_view text, std::size_t max_depth) {
    // Scans the text again from its start, a cost paid only once the parse has failed.
    return located("recursion limit exceeded", text, offset_of_excess_nesting(text, max_depth));
}

std::string syntax_error(std::string_view text, std::size_t position, const nlohmann::detail::exception& ex) {
    // nlohmann counts the offending character as read; the column names it.
    return located(describe_syntax_error(ex.what()), text, position);
}

template <class Handler>
[[nodiscard]] std::expected<void, std::string> run_sax(std::string_view text, Handler& handler) {
    // Strict makes anything but blanks after the value an error, and comments are errors too. The
    // handler is passed by address and keeps its message for the lines below.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &handler, nlohmann::detail::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (ok) return {};
    return std::unexpected(handler.error().empty() ? std::string("invalid JSON") : handler.error());
}

// The value types nlohmann's SAX interface hands to a handler.
struct SaxTypes {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
};

// The reading rules with nothing built: one pass over a large text that is
// mostly passed on unread.
class StrictChecker : public SaxTypes {
public:

    // Keeps only a view of the text, which must outlive the checker because error positions are
    // worked out from it.
    StrictChecker(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    // Scalars, strings and keys are accepted at once: the parser has already checked their syntax
    // before it calls the handler.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(number_integer_t) { return true; }
    bool number_unsigned(number_unsigned_t) { return true; }
    bool number_float(number_float_t value, const string_t& literal) {
        if (std::isfinite(value)) return true;
        error_ = out_of_range(literal);
        return false;
    }
    bool string(string_t&) { return true; }
    bool binary(binary_t&) {
        error_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t&) { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = syntax_error(text_, position, ex);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    bool open() {
        // Tested before counting, so exactly max_depth containers may be open at once and the next
        // one fails. A limit of 0 refuses every array and object but still lets a lone scalar
        // through.
        if (depth_ >= max_depth_) {
            error_ = too_deep(text_, max_depth_);
            return false;
        }
        ++depth_;
        return true;
    }
    bool close() {
        // Cannot wrap below zero, as the parser reports an end only for a container whose start
        // was accepted.
        --depth_;
        return true;
    }

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    std::string error_;
};

// Builds the tree in the caller's root. A key selects the slot in member_, and the next value
// fills it; array elements are appended instead. While a deferred element is being read, the same
// callbacks write text to capture_ and leave the tree alone until its last bracket. The text and
// path views are not owned and must last for the whole parse.
class StrictDomBuilder : public SaxTypes {
public:

    StrictDomBuilder(Json& root, std::string_view text, DuplicateKeys duplicates, std::size_t max_depth,
                     std::span<const std::string_view> deferred_path = {})
        : root_(root), text_(text), duplicates_(duplicates), max_depth_(max_depth), deferred_path_(deferred_path) {
        stack_.reserve(16);
    }

    bool null() { return capturing() ? capture_literal("null") : add(nullptr); }
    bool boolean(bool value) { return capturing() ? capture_literal(value ? "true" : "false") : add(value); }
    bool number_integer(number_integer_t value) {
        return capturing() ? capture_literal(std::to_string(value)) : add(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        return capturing() ? capture_literal(std::to_string(value)) : add(value);
    }
    bool number_float(number_float_t value, const string_t& literal) {
        // Comes before the capture test, so a number out of range inside a deferred element fails
        // now and not when it is expanded.
        if (!std::isfinite(value)) {
            error_ = out_of_range(literal);
            return false;
        }
        // The literal is copied as it was read, so 1.10 stays 1.10 in the captured text and is not
        // rounded or reformatted on the way.
        return capturing() ? capture_literal(literal) : add(value);
    }
    bool string(string_t& value) {
        if (!capturing()) return add(std::move(value));
        capture_separator();
        append_json_string(capture_, value);
        capture_comma_ = true;
        return true;
    }
    bool binary(binary_t&) {
        error_ = "binary values are not JSON";
        return false;
    }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }

    bool key(string_t& name) {
        if (capturing()) {
            capture_separator();
            append_json_string(capture_, name);
            capture_.push_back(':');
            capture_comma_ = false;
            return true;
        }
        // The number of keys and array steps between the root and this object: 0 for the root's
        // own keys. It is also the index of the path name to compare with.
        const std::size_t level = stack_.size() - 1;
        const std::span<const std::string_view> path = deferred_path_.empty() ? map_path_ : deferred_path_;
        // The object must itself be on the path; the name alone is not enough. For the path a, b
        // only the b inside the root's a matches, not a b inside the root's c. The deferred path
        // wins when both paths are given.
        next_on_path_ = on_path_.back() && level < path.size() && name == path[level];
        auto& object = *stack_.back()->get_ptr<Json::object_t*>();
        if (duplicates_ == DuplicateKeys::refuse || mark_repeats_) {
            // Without refusing or marking, this search is skipped and the slot found below is
            // simply overwritten, so the last value wins.
            if (const auto existing = object.find(name); existing != object.end()) {
                if (!mark_repeats_) {
                    error_ = fill("duplicate field `{}`", {name});
                    return false;
                }
                if (in_map_object()) {
                    member_ = &existing->second;  // a repeated name keeps its later value
                    return true;
                }
                // The marker replaces the first value. A third occurrence finds the marker under
                // the same name and sets it again, so the key stays marked however often it comes.
                existing->second = Json::binary({}, kRepeatedKeySubtype);
                // The repeated value is still read (its syntax counts) into a
                // slot of its own that outlives the containers still open in it.
                member_ = &discarded_.emplace_back();
                return true;
            }
        }
        // Creates the slot as null, or finds the one in use, for the value that follows.
        member_ = &object[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = syntax_error(text_, position, ex);
        return false;
    }

    const std::string& error() const { return error_; }
    // Call before the parse starts. From then on marking takes precedence over the duplicates
    // setting in key().
    void mark_repeated_keys(std::span<const std::string_view> map_path) {
        mark_repeats_ = true;
        map_path_ = map_path;
    }

private:
    bool capturing() const { return capture_depth_ > 0; }

    // Inside a deferred container the value is written as compact text in
    // the order it arrives; expanding it later applies the usual rules.
    void capture_separator() {
        // The comma is written before the next item, not after the last one, so none is left
        // before a closing bracket. For [1,2]: the 1 sets the flag, the 2 writes ",2", and the
        // bracket follows directly.
        if (capture_comma_) capture_.push_back(',');
    }

    bool capture_literal(std::string_view literal) {
        capture_separator();
        capture_ += literal;
        capture_comma_ = true;
        return true;
    }

    // The object at the end of the map path, whose names are data, not record keys.
    bool in_map_object() const {
        // One more container than path names is open, because the root needs no name: with a
        // one-name path the stack holds the root and the map, and 2 - 1 equals 1.
        return !map_path_.empty() && on_path_.back() && stack_.size() - 1 == map_path_.size();
    }

    // The containers that are elements of the array at the end of the deferred path.
    bool opens_deferred_element() const {
        // True only for a container about to open directly in that array. Scalars there do not
        // pass through here and are stored as ordinary values.
        return !deferred_path_.empty() && !stack_.empty() && on_path_.back() &&
               stack_.size() - 1 == deferred_path_.size() && stack_.back()->is_array();
    }

    bool open(Json::value_t type) {
        // Captured containers are not on the stack, so both counts are added; the limit then
        // covers the nesting of the whole text, deferred or not.
        if (stack_.size() + capture_depth_ >= max_depth_) {
            error_ = too_deep(text_, max_depth_);
            return false;
        }
        if (capturing() || opens_deferred_element()) {
            capture_separator();
            capture_.push_back(type == Json::value_t::object ? '{' : '[');
            capture_comma_ = false;
            ++capture_depth_;
            return true;
        }
        // Worked out while the parent is still on top. The root is on the path by definition;
        // below it only a value under a matching key is, so containers inside arrays never are.
        const bool on_path = stack_.empty() ? true : stack_.back()->is_object() && next_on_path_;
        // Placed first, then pushed: place() looks at the top of the stack to find the parent. The
        // two stacks grow and shrink together.
        stack_.push_back(place(Json(type)));
        on_path_.push_back(on_path);
        return true;
    }

    bool close(char bracket) {
        if (capturing()) {
            capture_.push_back(bracket);
            capture_comma_ = true;
            // The bracket that opened the element is closed, so its whole text is copied into one
            // binary value and appended to the array, which is still on top of the stack.
            if (--capture_depth_ == 0) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(capture_.data());
                place(Json::binary(Json::binary_t::container_type(bytes, bytes + capture_.size()), kDeferredSubtype));
                capture_.clear();
                // Otherwise the next deferred element's text would begin with a comma.
                capture_comma_ = false;
            }
            return true;
        }
        stack_.pop_back();
        on_path_.pop_back();
        return true;
    }

    template <class Value>
    bool add(Value&& value) {
        place(Json(std::forward<Value>(value)));
        return true;
    }

    // Returns where the value now lives, so that open() can push that address.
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
    // The pointers stay valid because only the top container receives values: an array cannot
    // grow, and move its elements, while one of them is still open.
    std::vector<Json*> stack_;
    Json* member_ = nullptr;
    bool mark_repeats_ = false;
    // A deque keeps its elements in place as it grows at the end. In a vector, a repeat nested in
    // a repeated value could move the outer one while stack_ still points to it.
    std::deque<Json> discarded_;  // values of repeated keys when they are marked
    std::string error_;

    std::span<const std::string_view> deferred_path_;
    std::span<const std::string_view> map_path_;  // when repeats are marked
    std::vector<bool> on_path_;  // per open container: reached through the deferred path's keys
    bool next_on_path_ = false;  // the value after the last key continues the path
    std::string capture_;        // compact text of the deferred container being read
    std::size_t capture_depth_ = 0;
    bool capture_comma_ = false;
};

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text, DuplicateKeys duplicates, std::size_t max_depth) {
    Json root;
    StrictDomBuilder builder(root, text, duplicates, max_depth);
    // A tree half built at the error is dropped with root; the caller gets only the message.
    if (auto read = run_sax(text, builder); !read) return std::unexpected(std::move(read.error()));
    return root;
}

std::expected<Json, std::string> parse_json_deferring(std::string_view text,
                                                      std::span<const std::string_view> array_path,
                                                      std::size_t max_depth) {
    Json root;
    // A path that is absent or does not lead to an array defers nothing, and the result is then an
    // ordinary tree.
    StrictDomBuilder builder(root, text, DuplicateKeys::last_wins, max_depth, array_path);
    if (auto read = run_sax(text, builder); !read) return std::unexpected(std::move(read.error()));
    return root;
}

std::expected<void, std::string> check_json(std::string_view text, std::size_t max_depth) {
    // A text the quick look is not sure about is read a second time, in full, so the verdict and
    // the message come from the parser.
    if (plainly_valid_json(text, max_depth)) return {};
    StrictChecker checker(text, max_depth);
    return run_sax(text, checker);
}

std::expected<Json, std::string> parse_json_marking_repeats(std::string_view text,
                                                            std::span<const std::string_view> map_path) {
    Json root;
    StrictDomBuilder builder(root, text, DuplicateKeys::last_wins, kMaxJsonDepth);
    builder.mark_repeated_keys(map_path);
    if (auto read = run_sax(text, builder); !read) return std::unexpected(std::move(read.error()));
    return root;
}

bool is_deferred(const Json& value) {
    // The type is tested first because get_binary throws on any other type.
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kDeferredSubtype;
}

std::expected<Json, std::string> expand_deferred(const Json& value) {
    // The value must be binary, which is_deferred establishes. The view points into its own bytes,
    // so it must stay unchanged until the parse returns.
    const auto& bytes = value.get_binary();
    return parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void expand_deferred_values(Json& value) {
    // A list of nodes still to visit, in place of recursion. Expanded values are not added to it,
    // since parse_json defers nothing.
    std::vector<Json*> pending{&value};
    while (!pending.empty()) {
        Json* node = pending.back();
        pending.pop_back();
        if (is_deferred(*node)) {
            // The text was read by the same rules once already, so it parses again.
            *node = expand_deferred(*node).value_or(Json());
        } else if (node->is_structured()) {
            // These pointers hold because nodes are replaced in place and no container gains or
            // loses elements during the walk.
            for (auto& child : *node) pending.push_back(&child);
        }
    }
}

std::size_t json_depth(const Json& value) {
    // Iterative, so that values built in code cannot exhaust the stack.
    std::size_t deepest = 0;
    // Each entry carries the number of containers around the value. A scalar gives 0 and [] gives
    // 1; for [[1]] the outer array sets 1, the inner one 2, and the number is skipped.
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
