#include "storage/event_rows.hpp"

#include <array>
#include <optional>

namespace veltrane::storage {
namespace {

// The members of a row, in the page's order; those named by index are the
// ones that repeat. An event is stored with them in any order (a save sorts
// them), which the page's rebuilding does not keep.
struct Member {
    std::string_view key;  // as written: "\"taskId\""
    bool named;
};
constexpr std::array<Member, 7> kMembers{{
    {R"("id")", false},
    {R"("taskId")", true},
    {R"("runId")", true},
    {R"("memberId")", true},
    {R"("timestamp")", false},
    {R"("kind")", true},
    {R"("text")", false},
}};
constexpr std::string_view kExitCode = R"("exitCode")";

// The end of the JSON string literal starting at `at`, just past its closing quote.
std::optional<std::size_t> string_end(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    for (std::size_t i = at + 1;;) {
        i = text.find_first_of("\"\\", i);
        if (i == std::string_view::npos) return std::nullopt;
        if (text[i] == '"') return i + 1;
        i += 2;
    }
}

// The string literals of the seven members and the exit code's text, when
// `event` holds exactly those members (the exit code optional, a number,
// true, false or null), each once, with text values.
struct Split {
    std::array<std::string_view, 7> values;
    std::optional<std::string_view> exit_code;
};

std::optional<Split> split(std::string_view event) {
    if (event.size() < 2 || event.front() != '{' || event.back() != '}') return std::nullopt;
    Split split;
    std::size_t found = 0;
    for (std::size_t at = 1; at < event.size() - 1;) {
        if (at > 1) {
            if (event[at] != ',') return std::nullopt;
            at += 1;
        }
        const auto key_end = string_end(event, at);
        if (!key_end || event[*key_end] != ':') return std::nullopt;
        const std::string_view key = event.substr(at, *key_end - at);
        at = *key_end + 1;
        if (key == kExitCode) {
            if (split.exit_code) return std::nullopt;
            const std::size_t end = event.find_first_of(",}", at);
            const char first = event[at];
            if (first == '{' || first == '[' || first == '"') return std::nullopt;
            split.exit_code = event.substr(at, end - at);
            at = end;
            continue;
        }
        std::size_t index = 0;
        while (index < kMembers.size() && kMembers[index].key != key) ++index;
        if (index == kMembers.size() || !split.values[index].empty()) return std::nullopt;
        const auto end = string_end(event, at);
        if (!end) return std::nullopt;
        split.values[index] = event.substr(at, *end - at);
        found += 1;
        at = *end;
    }
    if (found != kMembers.size()) return std::nullopt;
    return split;
}

}  // namespace

EventRowsWriter::EventRowsWriter(std::string& rows, std::string& names) : rows_(rows), names_(names) {
    rows_ += '[';
    names_ += '[';
}

std::size_t EventRowsWriter::name_index(std::string_view literal) {
    if (const auto found = known_.find(literal); found != known_.end()) return found->second;
    const std::size_t index = known_.size();
    known_.emplace(std::string(literal), index);
    if (index > 0) names_ += ',';
    names_ += literal;
    return index;
}

void EventRowsWriter::add(std::string_view event) {
    if (!first_row_) rows_ += ',';
    first_row_ = false;
    const auto parts = split(event);
    if (!parts) {
        rows_ += event;
        return;
    }
    rows_ += '[';
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (i > 0) rows_ += ',';
        if (kMembers[i].named) {
            rows_ += std::to_string(name_index(parts->values[i]));
        } else {
            rows_ += parts->values[i];
        }
    }
    if (parts->exit_code) {
        rows_ += ',';
        rows_ += *parts->exit_code;
    }
    rows_ += ']';
}

void EventRowsWriter::end() {
    rows_ += ']';
    names_ += ']';
}

}  // namespace veltrane::storage
