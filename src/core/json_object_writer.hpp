// Writes one compact JSON object member by member, in the order given, for
// records whose keys keep their declared order (Json objects sort theirs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace veltrane::core {

class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

    // Writes `"name":` and returns the text to append the value to.
    std::string& key(std::string_view name) {
        out_ += first_ ? "\"" : ",\"";
        first_ = false;
        out_ += name;
        out_ += "\":";
        return out_;
    }
    void string(std::string_view name, std::string_view value) { append_json_string(key(name), value); }
    void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
    void null(std::string_view name) { key(name) += "null"; }
    void strings(std::string_view name, const std::vector<std::string>& values) {
        std::string& out = key(name);
        out += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out += ',';
            append_json_string(out, values[i]);
        }
        out += ']';
    }
    void end() { out_ += '}'; }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace veltrane::core
