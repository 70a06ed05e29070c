/*
 * Turns YAML text into a tree of YamlNode by pulling libyaml events one at a time, and separately
 * scans raw text for tags, anchors and aliases. parse_yaml_document checks the stream and document
 * events around a single document and leaves the part between to read_node. Any syntax error,
 * alias, non-scalar key or excessive nesting yields nothing rather than a partial tree.
 * uses_advanced_yaml works on characters alone and does not need the text to parse.
 */
#include "discovery/config_yaml.hpp"

#include <yaml.h>

#include <memory>

#include "core/json.hpp"
#include "core/text.hpp"

namespace veltrane::discovery {

namespace {

// Owns a libyaml parser over text that outlives it.
class EventReader {
public:
    explicit EventReader(std::string_view text) {
        ok_ = yaml_parser_initialize(&parser_) != 0;
        if (ok_) {
            yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
            yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
        }
    }
    ~EventReader() {
        if (has_event_) yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    // A copy would free the same parser and event twice.
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // The next event, or nullptr on a syntax error.
    const yaml_event_t* next() {
        // Frees the event handed out before, so a caller must copy what it needs before asking
        // again.
        if (has_event_) yaml_event_delete(&event_);
        has_event_ = ok_ && yaml_parser_parse(&parser_, &event_) != 0;
        return has_event_ ? &event_ : nullptr;
    }

private:
    yaml_parser_t parser_{};
    yaml_event_t event_{};
    bool ok_ = false;
    bool has_event_ = false;
};

YamlNode scalar_node(const yaml_event_t& event) {
    YamlNode node;
    node.text.assign(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
    // Kept because quoting changes the meaning: a plain ~ is null, "~" is text.
    node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    return node;
}

// Builds the document's root node from the events after DOCUMENT_START,
// with an explicit stack: nesting is bounded by the depth limit, not by
// the thread's stack.
std::optional<YamlNode> read_node(EventReader& reader) {
    struct Open {
        YamlNode node;
        std::optional<std::string> key;  // a mapping's key waiting for its value
    };
    std::vector<Open> open;
    std::optional<YamlNode> done;
    while (!done) {
        const yaml_event_t* event = reader.next();
        if (event == nullptr) return std::nullopt;
        std::optional<YamlNode> finished;
        switch (event->type) {
            case YAML_SCALAR_EVENT:
                finished = scalar_node(*event);
                break;
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT: {
                // Counts the container about to open, so the stack never grows past the limit.
                if (open.size() + 1 > core::kMaxJsonDepth) return std::nullopt;
                Open entry;
                entry.node.kind =
                    event->type == YAML_MAPPING_START_EVENT ? YamlNode::Kind::mapping : YamlNode::Kind::sequence;
                open.push_back(std::move(entry));
                continue;
            }
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                if (open.empty()) return std::nullopt;
                finished = std::move(open.back().node);
                open.pop_back();
                break;
            default:  // an alias, or anything out of place
                return std::nullopt;
        }
        // Hands the finished node to its parent. For `a: [1, 2]`, "a" becomes the waiting key, 1
        // and 2 go into the sequence, and the sequence's end stores it as the item for "a"; the
        // mapping's end then finds the stack empty and sets `done`.
        if (open.empty()) {
            done = std::move(finished);
        } else if (Open& parent = open.back(); parent.node.kind == YamlNode::Kind::sequence) {
            parent.node.items.push_back(std::move(*finished));
        } else if (!parent.key) {
            if (finished->kind != YamlNode::Kind::scalar) return std::nullopt;  // keys are text here
            parent.key = std::move(finished->text);
        } else {
            // Key and value are added together, so `keys[i]` belongs to `items[i]`. A repeated key
            // is kept as another pair.
            parent.node.keys.push_back(std::move(*parent.key));
            parent.node.items.push_back(std::move(*finished));
            parent.key.reset();
        }
    }
    return done;
}

// Characters after which a new token can start; a sign after anything else belongs to the word.
bool is_boundary(char32_t c) { return core::is_unicode_whitespace(c) || c == '[' || c == '{' || c == ',' || c == ':'; }

}  // namespace

bool YamlNode::is_null() const {
    // `key:` without a value arrives as an empty plain scalar and is null; `key: ""` is not.
    return kind == Kind::scalar && plain && (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL");
}

std::optional<YamlNode> parse_yaml_document(std::string_view text) {
    EventReader reader(text);
    const yaml_event_t* event = reader.next();
    if (event == nullptr || event->type != YAML_STREAM_START_EVENT) return std::nullopt;
    event = reader.next();
    if (event == nullptr || event->type != YAML_DOCUMENT_START_EVENT) return std::nullopt;  // no document at all
    std::optional<YamlNode> root = read_node(reader);
    if (!root) return std::nullopt;
    event = reader.next();
    if (event == nullptr || event->type != YAML_DOCUMENT_END_EVENT) return std::nullopt;
    // Asking once more also catches a syntax error after the document.
    event = reader.next();
    if (event == nullptr || event->type != YAML_STREAM_END_EVENT) return std::nullopt;  // a second document
    return root;
}

bool uses_advanced_yaml(std::string_view text) {
    enum class Quote { none, double_quote, single_quote };
    char32_t previous = '\n';
    bool in_comment = false;
    Quote quote = Quote::none;
    bool after_backslash = false;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = core::next_utf8_scalar(text, i);
        if (in_comment) {
            if (c == '\n') {
                in_comment = false;
                previous = c;
            }
        } else if (quote == Quote::double_quote) {
            if (after_backslash) {
                after_backslash = false;
            } else if (c == '\\') {
                after_backslash = true;
            } else if (c == '"') {
                quote = Quote::none;
                previous = c;
            }
        } else if (quote == Quote::single_quote) {
            if (c == '\'') {
                // `i` is already past `c`, so this looks at the next character.
                if (i < text.size() && text[i] == '\'') {
                    ++i;  // '' is a quote inside the quotes
                } else {
                    quote = Quote::none;
                    previous = c;
                }
            }
        } else if (!is_boundary(previous)) {
            // Inside a word nothing is special: in `a: b&c` the `&` follows `b` and is passed
            // over, while in `a: &c` it follows a space and gives true. The same goes for the
            // quote in `it's`.
            previous = c;
        } else if (c == '#') {
            in_comment = true;
        } else if (c == '"') {
            quote = Quote::double_quote;
        } else if (c == '\'') {
            quote = Quote::single_quote;
        } else if (c == '!' || c == '&' || c == '*') {
            return true;
        } else {
            previous = c;
        }
    }
    return false;
}

}  // namespace veltrane::discovery
