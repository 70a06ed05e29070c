/*
 * Feeds the same trace lines to parse_trace_line in two forms and demands the same outcome, so
 * that the quick path can't accept, refuse or decode anything differently from the general one.
 * The lines cluster around the places where two readers easily part: escapes, malformed UTF-8,
 * integer limits and damaged endings.
 */
#include <gtest/gtest.h>

#include "storage/trace_line.hpp"

namespace veltrane::storage {
namespace {

// Both arguments are pasted in raw, without escaping. That lets a caller supply JSON escapes,
// invalid bytes or even a second field: the exit code `1,"exitCode":2` produces a duplicate key.
std::string line_with(std::string_view text_literal, std::string_view exit_code = "") {
    std::string line = R"({"id":"a","taskId":"t","runId":"r","memberId":"m","timestamp":"T","kind":"stdout","text":")";
    line += text_literal;
    line += '"';
    if (!exit_code.empty()) line += std::string(R"(,"exitCode":)") + std::string(exit_code);
    return line + "}\n";
}

// The writer's exact form is read by a direct path; a leading blank sends the
// same line through the general JSON reader. Both must always agree.
TEST(TraceLine, TheDirectPathAndTheGeneralReaderAgree) {
    // The byte sequences include overlong forms (C0 80, E0 80 80), a surrogate (ED A0 80), a value
    // above U+10FFFF (F4 90 80 80) and a lead byte without its continuation (C3). The exit codes
    // sit on both 32-bit limits and one step past each, then try spellings such as 01, -0 and 1.0.
    const std::string lines[] = {
        line_with("plain"),
        line_with(R"(\"\\\/\b\f\n\r\t)"),
        line_with(R"(\u0001\u00e9\ud83d\ude00)"),
        line_with("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF"),
        line_with("\xC0\x80"),
        line_with("\xE0\x80\x80"),
        line_with("\xED\xA0\x80"),
        line_with("\xF4\x90\x80\x80"),
        line_with("\xC3"),
        line_with("\x80"),
        line_with("\xFF"),
        line_with("\x01"),
        line_with("\x7F"),
        line_with(R"(\x)"),
        line_with("x", "0"),
        line_with("x", "-1"),
        line_with("x", "2147483647"),
        line_with("x", "-2147483648"),
        line_with("x", "2147483648"),
        line_with("x", "-2147483649"),
        line_with("x", "12345678901"),
        line_with("x", "01"),
        line_with("x", "-0"),
        line_with("x", "1.0"),
        line_with("x", "1e2"),
        line_with("x", "null"),
        line_with("x", "1,\"exitCode\":2"),
        line_with("x").substr(0, 40),
        R"({"id":"a","taskId":"t","runId":"r","memberId":"m","timestamp":"T","kind":"nope","text":""})" "\n",
        R"({"id":"a","taskId":"t","runId":"r","memberId":"m","timestamp":"T","kind":"stdout","text":""}x)" "\n",
        R"({"id":"a","taskId":"t","runId":"r","memberId":"m","timestamp":"T","kind":"stdout","text":""})" "\n\n",
    };
    for (const auto& line : lines) {
        const auto direct = parse_trace_line(line);
        const auto general = parse_trace_line(" " + line);
        // Only acceptance is compared, not the error texts. When the two disagree, the message
        // shown comes from whichever side refused the line.
        ASSERT_EQ(direct.has_value(), general.has_value()) << line << (direct ? general.error() : direct.error());
        // Refusal by both is agreement, and there is no event left to compare.
        if (!direct) continue;
        EXPECT_EQ(direct->event.text, general->event.text) << line;
        EXPECT_EQ(direct->event.exit_code, general->event.exit_code) << line;
        EXPECT_EQ(direct->event.kind, general->event.kind) << line;
        EXPECT_EQ(direct->unknown_kind, general->unknown_kind) << line;
        // Each of these fields holds a different letter, so a swapped or lost one changes the
        // joined text.
        EXPECT_EQ(direct->event.id + direct->event.task_id + direct->event.run_id + direct->event.member_id +
                      direct->event.timestamp,
                  "atrmT");
    }
}

}  // namespace
}  // namespace veltrane::storage
