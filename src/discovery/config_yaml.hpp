// Reading an agent tool's YAML file as plain data: one document of mappings,
// sequences and scalars, each scalar as the text written. Anchors, aliases
// and tags are never interpreted (a file that uses them is refused before
// reading: uses_advanced_yaml), and nesting deeper than the project's depth
// limit is refused as soon as the reader reaches it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::discovery {

struct YamlNode {
    enum class Kind { scalar, mapping, sequence };
    Kind kind = Kind::scalar;
    std::string text;  // a scalar's text as written
    bool plain = false;  // a scalar written without quotes or block indicator
    // A sequence's items; a mapping's values, with their keys at the same index
    // of `keys` (a pair would need the node's type complete here).
    std::vector<YamlNode> items;
    std::vector<std::string> keys;  // a mapping's, in file order

    // "key:" with nothing after the colon.
    bool is_empty_value() const { return kind == Kind::scalar && plain && text.empty(); }
    // An empty value or a plain ~, null, Null or NULL.
    bool is_null() const;
};

// The one document of `text`, or nothing for an empty file, a file of several
// documents, a syntax error, a mapping key that is no scalar, an alias, or
// nesting deeper than the depth limit.
std::optional<YamlNode> parse_yaml_document(std::string_view text);

// True when a tag, anchor or alias indicator ('!', '&', '*') follows white
// space, '[', '{', ',' or ':' (or starts the text) outside quotes and comments.
// A scan of characters only: inside a block scalar the indicators count too.
bool uses_advanced_yaml(std::string_view text);

}  // namespace veltrane::discovery
