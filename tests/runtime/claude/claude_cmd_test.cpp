// Claude Code turns end to end through the command runner, against the fake
// Claude Code (tests/runtime/claude/fake_claude.mjs, which echoes every
// message it receives as a "fake_received" output line).
#include <gtest/gtest.h>

#include "runtime/agent_desk.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using testing::AgentDesk;

// Drives whole Claude turns through the command table and checks both the answers to commands and
// what the fake agent received. A turn is started on an AgentDesk, steered, answered or stopped
// while it runs, and then awaited with outcome(). The received() helper picks the fake's echoes
// out of the turn's output, so counts taken from it are complete only after outcome() has
// returned. Runs of the same member share one connection, which is why the order of the runs
// matters.
constexpr std::string_view kCompleted = "completed: Native Agent turn completed";

Json fake_claude_runtime() {
    return Json{{"id", "claude"},
                {"name", "Claude Code"},
                {"executable", std::string(VELTRANE_TEST_DIR) + "/runtime/claude/fake_claude.mjs"},
                {"adapter", "claude"},
                {"enabled", true},
                {"args", Json::array()}};
}

// The messages of `type` that the fake received during the turn.
std::vector<Json> received(const AgentDesk& desk, const std::string& run, std::string_view type) {
    std::vector<Json> found;
    for (const Json& line : desk.outputs(run, "m1")) {
        // The outer type is tested first, so "line" is looked up only in outputs that are echoes.
        if (line.value("type", "") == "fake_received" && line["line"].value("type", "") == type) {
            found.push_back(line["line"]);
        }
    }
    return found;
}

TEST(ClaudeCmd, APermissionAFollowUpAStopAndAReusedConnection) {
    AgentDesk desk;
    // The tool's request, answered; the turn waits for the follow-up.
    desk.start(desk.request("r1", "m1", "ask:1;hold", fake_claude_runtime()));
    EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Claude Code native connection started");
    const auto asked = desk.output_of_type("r1", "m1", "runtime.permission_requested");
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["toolCall"]["title"], "Bash");
    // Taken from the event, since the answers below must name the request that is really pending.
    const std::string request_id = (*asked)["requestId"];
    // The two refused answers must leave the request pending, or the valid one after them could
    // not return "ok".
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "allow_always"), "Unknown Claude approval option");
    EXPECT_EQ(desk.respond("r1", "m1", "perm-9", "allow_once"), "Claude approval expired or was already answered");
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "allow_once"), "ok");
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "allow_once"), "Claude approval expired or was already answered");
    const auto resolved = desk.output_of_type("r1", "m1", "runtime.permission_resolved");
    ASSERT_TRUE(resolved);
    EXPECT_EQ((*resolved)["optionId"], "allow_once");

    EXPECT_EQ(desk.steer("r1", "m1", "release"), "ok");
    EXPECT_TRUE(desk.output_of_type("r1", "m1", "runtime.input_submitted"));
    EXPECT_EQ(desk.outcome("r1"), kCompleted);
    const auto answers = received(desk, "r1", "control_response");
    // Four answers were tried but one reached the agent: refusals stop before anything is sent.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["response"]["response"]["behavior"], "allow");
    EXPECT_EQ(answers[0]["response"]["response"]["updatedInput"], Json({{"command", "echo 1"}}));
    const auto users = received(desk, "r1", "user");
    ASSERT_EQ(users.size(), 2u) << "the prompt and the follow-up, on one session";
    EXPECT_EQ(users[1]["message"]["content"], "release");
    // Once the run is over the refusal names the run, not the approval as it did above.
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "allow_once"), "This run is no longer active");

    // A turn stopped on the same connection: its conversation stays.
    desk.start(desk.request("r2", "m1", "hold", fake_claude_runtime()));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Claude Code native session continued");
    // Waits until the fake has echoed the prompt, so the stop below meets a turn that is really
    // under way.
    ASSERT_TRUE(desk.output_has("r2", "m1", R"("content":"hold")"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r2"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r2"), "stopped: Native turn interrupted; conversation retained");
    // The stop reaches the agent as an interrupt request on the open connection.
    EXPECT_EQ(received(desk, "r2", "control_request").at(0)["request"]["subtype"], "interrupt");

    desk.start(desk.request("r3", "m1", "reply", fake_claude_runtime()));
    EXPECT_EQ(desk.event_text("r3", "m1", "started"), "Claude Code native session continued");
    EXPECT_EQ(desk.outcome("r3"), kCompleted);
    EXPECT_TRUE(desk.output_has("r3", "m1", "echo: reply"));
    // The prompt after the stop still carries the session id, so the interrupted conversation is
    // the one continued.
    EXPECT_EQ(received(desk, "r3", "user").at(0)["session_id"], "fake-session-1");
}

TEST(ClaudeCmd, SteeringOutsideATurnAndAFailedStart) {
    AgentDesk desk;
    desk.start(desk.request("r1", "m1", "reply", fake_claude_runtime()));
    EXPECT_EQ(desk.outcome("r1"), kCompleted);
    EXPECT_EQ(desk.steer("r1", "m1", "late"), "This turn is no longer active");

    // A Claude Code that refuses the handshake fails the turn with its reason.
    Json rejecting = fake_claude_runtime();
    // The run below uses member m2 because m1 already has a connection past its handshake, and a
    // continued session would not meet this argument.
    rejecting["args"] = Json::array({"--init=reject"});
    desk.start(desk.request("r2", "m2", "reply", rejecting));
    EXPECT_EQ(desk.outcome("r2", "m2"),
              "failed: Claude native initialization was rejected; update the Claude executable");
}

}  // namespace
}  // namespace veltrane::runtime
