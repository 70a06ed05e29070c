// Agents that end their turn and exit at once, through the command runner:
// the turn completes from what the agent wrote before it exited, and nothing
// of its output follows its final event, in the event stream or in the
// trace file.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/agent_desk.hpp"
#include "runtime/pi/pi_harness.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using testing::AgentDesk;

// Runs agents that exit right after their turn, or instead of one, and checks the order of what
// was recorded. Each attempt builds a fresh AgentDesk, starts one run, waits for its outcome and
// then calls finish(), so that veltrane-cmd has ended before its records are read. The burst test
// applies one order check to both the event stream and the trace file; the other test looks for
// standard error ahead of the failure.
Json agent_runtime(const std::string& adapter, const std::string& executable) {
    return Json{{"id", adapter}, {"name", adapter}, {"executable", executable}, {"adapter", adapter},
                {"enabled", true}, {"args", Json::array()}};
}

// A Codex turn of 300 agent messages, its completion, and the end of the app server.
std::string codex_burst_script() {
    // The strings that begin with a dollar sign go into the script as they stand; nothing in this
    // function replaces them.
    Json actions = Json::array({Json{{"id", "$id"}, {"result", {{"turn", {{"id", "$turn"}}}}}},
                                Json{{"method", "turn/started"},
                                     {"params", {{"threadId", "$thread"}, {"turn", {{"id", "$turn"}}}}}}});
    // This count goes with the minimum of 300 stdout entries in expect_output_then_completion;
    // change both together.
    for (int i = 0; i < 300; ++i) {
        actions.push_back(Json{{"method", "item/completed"},
                               {"params",
                                {{"threadId", "$thread"},
                                 {"turnId", "$turn"},
                                 {"item", {{"id", "msg-" + std::to_string(i)}, {"type", "agentMessage"}, {"text", "part"}}}}}});
    }
    actions.push_back(Json{{"method", "turn/completed"},
                           {"params", {{"threadId", "$thread"},
                                       {"turn", {{"id", "$turn"}, {"status", "completed"}, {"items", Json::array()}}}}}});
    // The exit follows turn/completed with no action between them, so the completion and the end
    // of output come close together.
    actions.push_back(Json{{"exit", 0}});
    return core::write_json_compact(Json{{"on", {{"turn/start", actions}}}});
}

std::vector<std::string> trace_kinds(const AgentDesk& desk, const std::string& run) {
    std::vector<std::string> kinds;
    const std::string text = veltrane::testing::read_file(desk.data().path() / "dev.veltrane.app" / "traces" / "t1" / run / "m1.jsonl");
    // Takes complete lines only: text after the last line feed is left out, so "a\nb\nc" gives a
    // and b.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        auto line = core::parse_json(text.substr(start, end - start));
        // A line that does not parse still adds an entry, so a damaged last line fails the check
        // that the last kind is "completed".
        kinds.push_back(line ? line->value("kind", "?") : "?");
    }
    return kinds;
}

void expect_output_then_completion(const std::vector<std::string>& kinds, const std::string& where) {
    const auto is_final = [](const std::string& kind) {
        return kind == "completed" || kind == "failed" || kind == "stopped";
    };
    // Guards the back() call below, which is undefined on an empty vector. It leaves this helper
    // only; the calling test goes on.
    ASSERT_FALSE(kinds.empty()) << where;
    // Together with the count of one below, this shows that no output follows the final event and
    // that no second final event hides earlier in the list.
    EXPECT_EQ(kinds.back(), "completed") << where;
    EXPECT_EQ(std::ranges::count_if(kinds, is_final), 1) << where;
    EXPECT_GE(std::ranges::count(kinds, std::string("stdout")), 300) << where;
}

TEST(AgentExitCmd, ATurnEndedJustBeforeTheAgentExitsCompletesWithAllItsOutputFirst) {
    struct Case {
        std::string name;
        Json runtime;
        std::map<std::string, std::string> env;
        std::string prompt;
    };
    // The claude burst is asked for in the prompt, the codex and pi ones through the environment;
    // kimi gets neither, so its fake decides alone.
    const std::vector<Case> cases = {
        {"claude", agent_runtime("claude", std::string(VELTRANE_TEST_DIR) + "/runtime/claude/fake_claude.mjs"), {},
         "burst:300;reply;exit"},
        {"codex", agent_runtime("codex", std::string(VELTRANE_TEST_DIR) + "/runtime/codex/fake_app_server.js"),
         {{"FAKE_CODEX_SCRIPT", codex_burst_script()}}, "go"},
        {"kimi", agent_runtime("kimi", std::string(VELTRANE_TEST_DIR) + "/runtime/kimi/fake_kimi.mjs"), {}, "go"},
        {"pi", agent_runtime("pi", testing::fake_pi_script()), {{"FAKE_SCENARIO", "burst-exit"}}, "go"},
    };
    for (const Case& c : cases) {
        // The order depends on timing between processes, so one good attempt proves little.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const std::string where = c.name + " #" + std::to_string(attempt);
            AgentDesk desk(c.env);
            desk.start(desk.request("r1", "m1", c.prompt, c.runtime));
            EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed") << where;
            desk.finish();
            expect_output_then_completion(desk.event_kinds("r1", "m1"), where + " stream");
            expect_output_then_completion(trace_kinds(desk, "r1"), where + " trace");
        }
    }
}

// An agent that refuses to start says why on standard error and exits: what
// it wrote is recorded before the turn's failure, which the page shows with it.
TEST(AgentExitCmd, AnAgentThatExitsAtOnceHasItsStandardErrorRecordedBeforeItsFailure) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string where = "#" + std::to_string(attempt);
        AgentDesk desk;
        const auto script = desk.work().path() / "refusing-agent";
        veltrane::testing::write_file(script, "#!/bin/sh\necho 'cannot be used with root/sudo privileges' >&2\nexit 1\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        desk.start(desk.request("r1", "m1", "go", agent_runtime("claude", script.string())));
        EXPECT_TRUE(desk.outcome("r1").starts_with("failed: ")) << where;
        desk.finish();
        const std::vector<std::string> kinds = desk.event_kinds("r1", "m1");
        const auto stderr_at = std::ranges::find(kinds, std::string("stderr"));
        // Without a stderr entry the position compared below would be the end of the list.
        ASSERT_NE(stderr_at, kinds.end()) << where;
        EXPECT_LT(stderr_at - kinds.begin(), std::ranges::find(kinds, std::string("failed")) - kinds.begin()) << where;
        EXPECT_EQ(desk.event_text("r1", "m1", "stderr"), "cannot be used with root/sudo privileges\n") << where;
    }
}

}  // namespace
}  // namespace veltrane::runtime
