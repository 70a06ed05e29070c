// Pi turns end to end through the command runner: the application's own
// table of native adapters starts the fake Pi, keeps its connection
// between turns and routes steering, stops and dialog answers to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <tuple>

#include "runtime/agent_desk.hpp"
#include "runtime/pi/pi_harness.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
namespace {

using core::Json;

const Json kFakePi{{"id", "pi"},     {"name", "Pi"},    {"executable", fake_pi_script()},
                   {"adapter", "pi"}, {"enabled", true}, {"args", Json::array()}};

TEST(PiCmd, CarriesTurnsSteeringStopsAndDialogsOnOneConnection) {
    auto runner = std::make_unique<AgentDesk>(std::map<std::string, std::string>{{"FAKE_SCENARIO", "conversation"}},
                                              VELTRANE_CMD_PATH);
    AgentDesk& desk = *runner;
    desk.start(desk.request("r1", "m1", "reply a", kFakePi));
    EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Pi native connection started");
    EXPECT_TRUE(desk.output_of_type("r1", "m1", "runtime.session_ready"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    const int pi = desk.output_of_type("r1", "m1", "fake.ready").value_or(Json::object()).value("pid", 0);
    ASSERT_NE(pi, 0);

    // Steering waits for Pi's acknowledgement; stopping clears Pi's queue, then aborts.
    desk.start(desk.request("r2", "m1", "hold", kFakePi));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Pi native session continued");
    EXPECT_TRUE(desk.output_of_type("r2", "m1", "agent_start"));
    EXPECT_EQ(desk.steer("r2", "m1", "more please"), "ok");
    EXPECT_TRUE(desk.output_has("r2", "m1", R"("message":"more please","type":"steer")"));
    EXPECT_TRUE(desk.output_of_type("r2", "m1", "runtime.input_queued"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r2"}, {"memberId", "m1"}}), "ok");
    EXPECT_TRUE(desk.output_has("r2", "m1", R"("type":"clear_queue")"));
    EXPECT_TRUE(desk.output_has("r2", "m1", R"("type":"abort")"));
    EXPECT_EQ(desk.outcome("r2"), "stopped: Native turn interrupted; conversation retained");

    // A confirm dialog reaches the page as a permission request and is answered through it.
    desk.start(desk.request("r3", "m1", "ask q1", kFakePi));
    EXPECT_TRUE(desk.output_has("r3", "m1", R"("source":"pi-extension-confirm")"));
    EXPECT_EQ(desk.respond("r3", "m1", "q1", "allow"), "Unknown Pi confirmation option");
    EXPECT_EQ(desk.respond("r3", "m1", "q2", "allow_once"), "Pi confirmation expired or was already answered");
    EXPECT_EQ(desk.respond("r3", "m1", "q1", "allow_once"), "ok");
    EXPECT_TRUE(desk.output_has("r3", "m1", R"("confirmed":true,"id":"q1","type":"extension_ui_response")"));
    EXPECT_TRUE(desk.output_has(
        "r3", "m1", R"({"optionId":"allow_once","requestId":"q1","type":"runtime.permission_resolved"})"));
    EXPECT_EQ(desk.outcome("r3"), "completed: Native Agent turn completed");
    EXPECT_EQ(desk.event_text("r3", "m1", "started"), "Pi native session continued");
    EXPECT_EQ(::kill(pi, 0), 0) << "every turn ran on the Pi that the first one started";

    runner.reset();  // the runner's exit sequence ends Pi
    EXPECT_TRUE(veltrane::testing::process_has_ended(pi));
}

// A Pi without clear_queue refuses it without the command's id; a stop, mid
// turn or with a dialog open, still keeps its conversation.
TEST(PiCmd, AStopKeepsTheConversationOfAPiWithoutClearQueue) {
    AgentDesk desk({{"FAKE_SCENARIO", "conversation"}, {"FAKE_CLEAR_QUEUE", "unknown"}}, VELTRANE_CMD_PATH);
    for (const auto& [run, prompt, shown] : {std::tuple<std::string, std::string, std::string>{"r1", "hold", "agent_start"},
                                             {"r2", "ask q1", "pi-extension-confirm"}}) {
        desk.start(desk.request(run, "m1", prompt, kFakePi));
        ASSERT_TRUE(desk.output_has(run, "m1", shown)) << prompt;
        EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", run}, {"memberId", "m1"}}), "ok");
        EXPECT_EQ(desk.outcome(run), "stopped: Native turn interrupted; conversation retained") << prompt;
        EXPECT_TRUE(desk.output_has(run, "m1", "Unknown command: clear_queue")) << prompt;
    }
    desk.start(desk.request("r3", "m1", "reply", kFakePi));
    EXPECT_EQ(desk.event_text("r3", "m1", "started"), "Pi native session continued");
    EXPECT_EQ(desk.outcome("r3"), "completed: Native Agent turn completed");
}

// Steering input of a stopped turn stays in the queue of a Pi that cannot
// clear it, and that Pi would answer it in place of the next instruction:
// the next turn goes on in a fresh Pi on the same session. A Pi that clears
// its queue keeps its process.
TEST(PiCmd, AStoppedTurnsSteeringNeverReachesTheNextInstruction) {
    for (const bool clears : {false, true}) {
        std::map<std::string, std::string> env{{"FAKE_SCENARIO", "conversation"}};
        if (!clears) env["FAKE_CLEAR_QUEUE"] = "unknown";
        AgentDesk desk(env, VELTRANE_CMD_PATH);
        desk.start(desk.request("r1", "m1", "hold", kFakePi));
        ASSERT_TRUE(desk.output_of_type("r1", "m1", "agent_start"));
        const int first = desk.output_of_type("r1", "m1", "fake.ready").value_or(Json::object()).value("pid", 0);
        EXPECT_EQ(desk.steer("r1", "m1", "stale steering"), "ok");
        EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}, {"memberId", "m1"}}), "ok");
        EXPECT_EQ(desk.outcome("r1"), "stopped: Native turn interrupted; conversation retained") << clears;

        Json next = desk.request("r2", "m1", "new instruction", kFakePi);
        next["sessionId"] = "sess-1";
        desk.start(next);
        EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed") << clears;
        std::vector<std::string> answers;
        for (const Json& line : desk.outputs("r2", "m1")) {
            if (line.value("type", "") == "message_end") answers.push_back(line["message"]["content"][0]["text"]);
        }
        EXPECT_EQ(answers, std::vector<std::string>{"answer to: new instruction"}) << clears;
        EXPECT_EQ(desk.event_text("r2", "m1", "started"),
                  clears ? "Pi native session continued" : "Pi native connection started");
        if (!clears) {
            const auto fresh = desk.output_of_type("r2", "m1", "fake.ready");
            ASSERT_TRUE(fresh);
            EXPECT_NE(fresh->value("pid", 0), first);
            EXPECT_TRUE(fresh->value("args", Json::array()).dump().find(R"("--session","sess-1")") != std::string::npos);
            EXPECT_TRUE(veltrane::testing::process_has_ended(first)) << "the Pi holding the stale input was closed";
        }
    }
}

}  // namespace
}  // namespace veltrane::testing
