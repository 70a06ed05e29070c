/*
 * Lets tests record a turn's events without starting an agent: a turn is opened over a log, its
 * recorder is handed out, and what was recorded is read back as events, joined text or parsed JSON
 * lines.
 */
#include "runtime/native/native_test_support.hpp"

#include <gtest/gtest.h>

#include "runtime/start_request.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

StartRequest recorder_request(std::string member_id) {
    return start_request(core::Json{
        {"taskId", "task1"},
        {"runId", "run1"},
        {"memberId", std::move(member_id)},
        {"runtime", {{"id", ""}, {"name", "Fake"}, {"executable", ""}, {"adapter", ""}, {"enabled", false}}},
        {"directory", ""},
    });
}

RecordedTurn::RecordedTurn(StartRequest request) {
    auto opened = open_turn(data_.path(), std::move(request), log_.sink());
    // Throwing here means a test never holds a RecordedTurn whose turn is null.
    if (!opened) throw std::runtime_error(opened.error());
    turn = std::move(*opened);
    recorder = turn->recorder;
}

std::vector<RuntimeEvent> RecordedTurn::events() const { return log_.events(); }

std::string RecordedTurn::joined_text(RuntimeEventKind kind) const {
    std::string joined;
    for (const RuntimeEvent& event : events()) {
        if (event.kind == kind) joined += event.text;
    }
    return joined;
}

// Events are joined before parsing, so a line may be spread over several of them.
std::vector<core::Json> RecordedTurn::output_lines() const { return parse_output_lines(joined_text()); }

std::vector<core::Json> parse_output_lines(std::string_view text) {
    std::vector<core::Json> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // Each line must end in a newline: "{}\n{" yields one value and a test failure for the
        // rest.
        if (end == std::string::npos) {
            ADD_FAILURE() << "output ends inside a line: " << text.substr(start);
            break;
        }
        auto parsed = core::parse_json(text.substr(start, end - start));
        EXPECT_TRUE(parsed) << text.substr(start, end - start);
        if (parsed) lines.push_back(std::move(*parsed));
        start = end + 1;
    }
    return lines;
}

}  // namespace veltrane::testing
