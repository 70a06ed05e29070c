#include "storage/event_rows.hpp"

#include <array>
#include <optional>

namespace veltrane::storage {
namespace {

// The members of a row, in the order every event is stored with; those named
// by index are the ones that repeat.
struct Member {
    std::string_view key;  // as written: "\"taskId\":"
    bool named;
};
constexpr std::array<Member, 7> kMembers{{
    {R"("id":)", false},
    {R"("taskId":)", true},
    {R"("runId":)", true},
    {R"("memberId":)", true},
    {R"("timestamp":)", false},
    {R"("kind":)", true},
    {R"("text":)", false},
}};
constexpr std::string_view kExitCode = R"(,"exitCode":)";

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
// `event` has exactly that shape.
struct Split {
    std::array<std::string_view, 7> values;
    std::optional<std::string_view> exit_code;
};

std::optional<Split> split(std::string_view event) {
    if (event.size() < 2 || event.front() != '{' || event.back() != '}') return std::nullopt;
    Split split;
    std::size_t at = 1;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (i > 0) {
            if (event.substr(at, 1) != ",") return std::nullopt;
            at += 1;
        }
        if (event.substr(at, kMembers[i].key.size()) != kMembers[i].key) return std::nullopt;
        at += kMembers[i].key.size();
        const auto end = string_end(event, at);
        if (!end) return std::nullopt;
        split.values[i] = event.substr(at, *end - at);
        at = *end;
    }
    const std::size_t last = event.size() - 1;
    if (at == last) return split;
    if (event.substr(at, kExitCode.size()) != kExitCode) return std::nullopt;
    at += kExitCode.size();
    // Valid compact JSON: what is left before the closing brace is one value.
    if (at >= last) return std::nullopt;
    split.exit_code = event.substr(at, last - at);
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
