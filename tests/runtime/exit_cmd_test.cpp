// The exit sequence end to end, through the test build of veltrane-cmd, for
// each way it ends: end of input, SIGTERM, SIGINT and SIGHUP. The idle agent
// connection is closed and the running one-process-per-turn agent gets
// SIGTERM and ends stopped; an agent that ignores SIGTERM does not hold the
// exit up (its runner's own stop steps end it). Which of the two agents goes
// first is not fixed here: the turn's runner signals its group as soon as
// the exit marks the turn stopping.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "runtime/agent_desk.hpp"
#include "runtime/test_adapter/line_agent.hpp"
#include "runtime/turn_test_support.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::AgentDesk;

class ExitSequence : public ::testing::TestWithParam<int> {
protected:
    ExitSequence() : desk({}, VELTRANE_CMD_TESTING_PATH) {}

    fs::path log() const { return desk.work().path() / "exit.log"; }

    // The line agent, noting in the log when it has gone.
    Json connection_runtime() {
        const fs::path wrapper = desk.work().path() / "logged-line-agent";
        // Noted also when its close ends in SIGTERM to its group.
        const std::string note = "echo \"connection closed\" >> \"" + log().string() + "\"";
        veltrane::testing::write_file(wrapper, "#!/bin/sh\ntrap '" + note + "; exit 0' TERM\n\"" +
                                                   testing::line_agent_script().string() + "\" \"$@\"\n" + note + "\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        return Json{{"id", "line"},          {"name", "Line"},   {"executable", wrapper.string()},
                    {"adapter", std::string(testing::kLineAgentAdapter)}, {"enabled", true}, {"args", Json::array()}};
    }
    Json generic_runtime() const {
        return Json{{"id", "script"},     {"name", "Script"}, {"executable", testing::scripted_agent().string()},
                    {"adapter", "generic"}, {"enabled", true},  {"args", {"{prompt}"}}};
    }

    AgentDesk desk;
};

TEST_P(ExitSequence, ClosesTheAgentConnectionThenStopsTheTurnsAndEnds) {
    desk.start(desk.request("r1", "m1", "reply ready", connection_runtime()));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");  // the connection stays, idle
    desk.start(desk.request("r2", "m2",
                            "trap 'echo \"turn got SIGTERM\" >> \"" + log().string() +
                                "\"; exit 0' TERM; echo up; while :; do sleep 0.05; done",
                            generic_runtime()));
    EXPECT_TRUE(desk.output_has("r2", "m2", "up"));

    EXPECT_EQ(desk.finish(GetParam()), 0);
    const std::string logged = veltrane::testing::read_file(log());
    EXPECT_NE(logged.find("connection closed\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("turn got SIGTERM\n"), std::string::npos) << logged;
    EXPECT_EQ(desk.outcome("r2", "m2"), "stopped: Runtime stopped");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ExitSequence, ::testing::Values(0, SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& way) {
                             switch (way.param) {
                                 case SIGTERM: return std::string("Sigterm");
                                 case SIGINT: return std::string("Sigint");
                                 case SIGHUP: return std::string("Sighup");
                             }
                             return std::string("EndOfInput");
                         });

TEST(ExitSequenceStubbornAgent, DoesNotHoldTheExitUp) {
    AgentDesk desk({}, VELTRANE_CMD_TESTING_PATH);
    const Json runtime{{"id", "script"},     {"name", "Script"}, {"executable", testing::scripted_agent().string()},
                       {"adapter", "generic"}, {"enabled", true},  {"args", {"{prompt}"}}};
    desk.start(desk.request("r1", "m1", "trap '' TERM; echo $$ > pid; echo up; while :; do sleep 0.05; done", runtime));
    EXPECT_TRUE(desk.output_has("r1", "m1", "up"));
    const int agent = veltrane::testing::read_pid_file(desk.work().path() / "pid");

    EXPECT_EQ(desk.finish(SIGTERM), 0);
    EXPECT_TRUE(veltrane::testing::process_has_ended(agent));
}

}  // namespace
}  // namespace veltrane::runtime
