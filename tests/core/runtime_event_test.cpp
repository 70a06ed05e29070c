/*
 * Pins the exact JSON written for a runtime event and the texts of its kinds. event_of builds
 * events whose identifying fields are fixed, kHead holds the JSON for those fields, and each test
 * appends the tail that varies. Whole strings are compared, so key order and the absence of spaces
 * are part of what is checked.
 */
#include <gtest/gtest.h>

#include "core/runtime_event.hpp"

namespace veltrane::core {
namespace {

// The literals here and in kHead must be changed together, or every comparison fails.
RuntimeEvent event_of(RuntimeEventKind kind, std::string text, std::optional<std::int32_t> exit_code = {}) {
    return {"0b5e7c1a-3f2d-4e6b-9a8c-1d2e3f4a5b6c", "task-1", "run_1", "m", "2026-03-01T09:05:07.042Z", kind,
            std::move(text), exit_code};
}

// Ends after a comma with the object still open, so each tail starts at "kind" and brings the
// closing brace.
constexpr const char* kHead =
    R"({"id":"0b5e7c1a-3f2d-4e6b-9a8c-1d2e3f4a5b6c","taskId":"task-1","runId":"run_1","memberId":"m",)"
    R"("timestamp":"2026-03-01T09:05:07.042Z",)";

TEST(RuntimeEventJson, GoldenLinesForEveryKind) {
    struct Case {
        RuntimeEventKind kind;
        std::optional<std::int32_t> exit_code;
        const char* tail;
    };
    // An empty exit code leaves the key out instead of writing null, while 0 is written like other
    // numbers. The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied.
    const Case cases[] = {
        {RuntimeEventKind::started, {}, R"("kind":"started","text":"x"})"},
        {RuntimeEventKind::stdout_, {}, R"("kind":"stdout","text":"x"})"},
        {RuntimeEventKind::stderr_, {}, R"("kind":"stderr","text":"x"})"},
        {RuntimeEventKind::completed, 0, R"("kind":"completed","text":"x","exitCode":0})"},
        {RuntimeEventKind::failed, -2147483647 - 1, R"("kind":"failed","text":"x","exitCode":-2147483648})"},
        {RuntimeEventKind::failed, {}, R"("kind":"failed","text":"x"})"},
        {RuntimeEventKind::stopped, 143, R"("kind":"stopped","text":"x","exitCode":143})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runtime_event_to_json(event_of(c.kind, "x", c.exit_code)), std::string(kHead) + c.tail);
    }
}

TEST(RuntimeEventJson, EscapesOnlyControlsQuoteAndBackslash) {
    const std::string text = "\b\t\r\n\f\"\\\x01\x1f/\x7f\xc3\xa9\xe2\x82\xac";
    EXPECT_EQ(runtime_event_to_json(event_of(RuntimeEventKind::stdout_, text)),
              std::string(kHead) + R"("kind":"stdout","text":"\b\t\r\n\f\"\\\u0001\u001f/)" + "\x7f\xc3\xa9\xe2\x82\xac" +
                  R"("})");
}

TEST(RuntimeEventKinds, TextsRoundTripAndUnknownOnesAreRefused) {
    for (const auto* text : {"started", "stdout", "stderr", "completed", "failed", "stopped"}) {
        const auto kind = parse_runtime_event_kind(text);
        ASSERT_TRUE(kind) << text;
        EXPECT_EQ(runtime_event_kind_text(*kind), text);
    }
    // Matching is case-sensitive, and an empty text names no kind.
    EXPECT_FALSE(parse_runtime_event_kind("Started"));
    EXPECT_FALSE(parse_runtime_event_kind(""));
}

}  // namespace
}  // namespace veltrane::core
