// The lines a Codex connection rebuilds from app-server messages.
#include <gtest/gtest.h>

#include "runtime/codex/codex_lines.hpp"

namespace veltrane::runtime {
using namespace ::veltrane::runtime::codex;
namespace {

using core::Json;

// On a parse failure the text is reported and null returned, so the test still reaches its
// comparison.
Json json(std::string_view text) {
    auto parsed = core::parse_json(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Json());
}

TEST(CodexLines, ReasoningItemsLoseEverythingButTheirSummaryTexts) {
    EXPECT_EQ(codex_reduce_item(json(R"({"type":"reasoning","id":"r","summary":["a",3,"b"],"content":["raw"]})")),
              json(R"({"type":"reasoning","id":"r","summary":["a","b"]})"));
    // Members of the wrong type aren't passed on: the number 4 becomes a null id, and a summary
    // that is text, not an array, becomes an empty list.
    EXPECT_EQ(codex_reduce_item(json(R"({"type":"reasoning","id":4,"summary":"text"})")),
              json(R"({"type":"reasoning","id":null,"summary":[]})"));
    // Other item types come through whole, unknown members included.
    const Json other = json(R"({"type":"commandExecution","id":"c","command":"ls","extra":{"x":1}})");
    EXPECT_EQ(codex_reduce_item(other), other);
}

TEST(CodexLines, TokenUsageKeepsOnlyUnsignedCounters) {
    // A counter that is negative, fractional or a string is dropped, not turned into 0. A missing
    // modelContextWindow is written as null, but one of the wrong type, like "big", is left out
    // altogether.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"last":{"inputTokens":-1,"outputTokens":5},"total":{"inputTokens":"12","totalTokens":9,"other":1},"modelContextWindow":"big","x":1})",
         R"({"last":{"outputTokens":5},"total":{"totalTokens":9}})"},
        {R"({"modelContextWindow":null,"last":3})", R"({"modelContextWindow":null})"},
        {R"({"modelContextWindow":128000,"total":{"cachedInputTokens":1,"cacheWriteInputTokens":2,"reasoningOutputTokens":3,"inputTokens":1.5}})",
         R"({"modelContextWindow":128000,"total":{"cachedInputTokens":1,"cacheWriteInputTokens":2,"reasoningOutputTokens":3}})"},
        {"{}", R"({"modelContextWindow":null})"},
    };
    for (const auto& [usage, kept] : cases) EXPECT_EQ(codex_token_usage(json(usage)), json(kept)) << usage;
    // A usage that isn't an object gives no result at all.
    EXPECT_FALSE(codex_token_usage(json("[1]")));
}

TEST(CodexLines, StreamNotificationsAreRebuiltFromTheirMembers) {
    struct Case {
        std::string method;
        std::string params;
        std::string line;  // empty: nothing is forwarded
    };
    const std::string ids = R"("threadId":"t","turnId":"u")";
    // A required member that is missing or of the wrong kind drops the whole line: no delta, no
    // toModel, or a summaryIndex of -1. The reason of model/rerouted is softer, as an unrecognised
    // value becomes null and the line stays. account/updated isn't forwarded even with valid ids.
    const std::vector<Case> cases = {
        {"item/fileChange/outputDelta", "{" + ids + R"(,"itemId":"i","delta":"d","x":1})",
         "{" + ids + R"(,"itemId":"i","delta":"d"})"},
        {"item/fileChange/outputDelta", "{" + ids + R"(,"itemId":"i"})", ""},
        {"item/reasoning/summaryTextDelta", "{" + ids + R"(,"itemId":"i","summaryIndex":0,"delta":"d"})",
         "{" + ids + R"(,"itemId":"i","summaryIndex":0,"delta":"d"})"},
        {"item/reasoning/summaryTextDelta", "{" + ids + R"(,"itemId":"i","summaryIndex":-1,"delta":"d"})", ""},
        {"item/reasoning/summaryPartAdded", "{" + ids + R"(,"itemId":"i","summaryIndex":2})",
         "{" + ids + R"(,"itemId":"i","summaryIndex":2})"},
        {"item/mcpToolCall/progress", "{" + ids + R"(,"itemId":"i","message":"m"})",
         "{" + ids + R"(,"itemId":"i","message":"m"})"},
        {"model/rerouted", "{" + ids + R"(,"fromModel":"a","toModel":"b","reason":"other"})",
         "{" + ids + R"(,"fromModel":"a","toModel":"b","reason":null})"},
        {"model/rerouted", "{" + ids + R"(,"fromModel":"a","toModel":"b","reason":"highRiskCyberActivity"})",
         "{" + ids + R"(,"fromModel":"a","toModel":"b","reason":"highRiskCyberActivity"})"},
        {"model/rerouted", "{" + ids + R"(,"fromModel":"a"})", ""},
        {"thread/tokenUsage/updated", "{" + ids + R"(,"tokenUsage":"none"})", ""},
        {"account/updated", "{" + ids + "}", ""},
    };
    for (const auto& c : cases) {
        const auto forwarded = codex_stream_params(c.method, json(c.params));
        // An empty expectation is handled first, because json("") would itself report a parse
        // failure.
        if (c.line.empty()) {
            EXPECT_FALSE(forwarded) << c.method << " " << c.params;
        } else {
            EXPECT_EQ(forwarded, json(c.line)) << c.method << " " << c.params;
        }
    }
}

TEST(CodexLines, PermissionTitleFallsBackFromCommandToReason) {
    // The lambda returns the title by value, so it outlives the temporary line it was read from.
    const auto title = [](std::string_view params) {
        return codex_permission_request_line("r", "item/fileChange/requestApproval", json(params))["toolCall"]["title"];
    };
    EXPECT_EQ(title(R"({"command":"ls","reason":"why"})"), "ls");
    // A command given as an array doesn't serve as a title, so the reason takes its place.
    EXPECT_EQ(title(R"({"command":["ls"],"reason":"why"})"), "why");
    EXPECT_EQ(title(R"({})"), "Codex tool permission");
    // Null params still give a line, with a null rawInput.
    EXPECT_EQ(codex_permission_request_line("r", "m", Json())["toolCall"]["rawInput"], nullptr);
}

}  // namespace
}  // namespace veltrane::runtime
