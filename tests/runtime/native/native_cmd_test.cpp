// Long-lived agent connections end to end through the command runner, with
// the test adapter registered in its test build (veltrane-cmd-testing).
#include <signal.h>

#include <gtest/gtest.h>

#include <map>

#include "runtime/agent_desk.hpp"
#include "runtime/test_adapter/line_agent.hpp"
#include "runtime/turn_test_support.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using namespace std::chrono_literals;
using veltrane::testing::eventually;
using veltrane::testing::process_has_ended;

// A desk whose runs use the test adapter's line agent.
class AgentDesk : public testing::AgentDesk {
public:
    explicit AgentDesk(std::map<std::string, std::string> env = {})
        : testing::AgentDesk(std::move(env), VELTRANE_CMD_TESTING_PATH) {}

    Json runtime(std::vector<std::string> args = {}) const {
        return Json{{"id", "line"},
                    {"name", "Line"},
                    {"executable", testing::line_agent_script().string()},
                    {"adapter", std::string(testing::kLineAgentAdapter)},
                    {"enabled", true},
                    {"args", args}};
    }
    Json request(const std::string& run, const std::string& member, const std::string& prompt,
                 Json runtime_config = nullptr) const {
        return testing::AgentDesk::request(run, member, prompt,
                                           runtime_config.is_null() ? runtime() : runtime_config);
    }

    int agent_pid(const std::string& run, const std::string& member = "m1") {
        const Json* ready = event(run, member, [](const Json& payload) {
            return payload["text"].get<std::string>().find("test.ready") != std::string::npos;
        });
        if (!ready) return 0;
        return core::parse_json((*ready)["payload"]["text"].get<std::string>())->value("pid", 0);
    }
};

TEST(NativeCmd, ReusesChangesAndEvictsConnections) {
    AgentDesk desk;
    desk.start(desk.request("r1", "m1", "reply a"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    const int first = desk.agent_pid("r1");
    desk.start(desk.request("r2", "m1", "reply b"));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Line native session continued");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");

    Json changed = desk.request("r3", "m1", "reply c");
    changed["model"] = "other";
    desk.start(changed);
    EXPECT_EQ(desk.event_text("r3", "m1", "started"), "Line native connection started");
    EXPECT_TRUE(process_has_ended(first));
    EXPECT_EQ(desk.outcome("r3"), "completed: Native Agent turn completed");
    const int m1_agent = desk.agent_pid("r3");

    // Fifteen more members: sixteen idle connections.
    for (int member = 2; member <= 16; ++member) {
        const std::string id = "m" + std::to_string(member);
        desk.start(desk.request("r4", id, "reply x"));
        EXPECT_EQ(desk.outcome("r4", id), "completed: Native Agent turn completed") << id;
    }
    // The seventeenth closes the first idle one in the table's order ("m1"
    // sorts first among the fingerprints), then starts.
    desk.start(desk.request("r4", "m17", "reply x"));
    EXPECT_EQ(desk.event_text("r4", "m17", "started"), "Line native connection started");
    EXPECT_TRUE(process_has_ended(m1_agent));
    EXPECT_EQ(desk.outcome("r4", "m17"), "completed: Native Agent turn completed");
    Json again = desk.request("r5", "m1", "reply c");
    again["model"] = "other";
    desk.start(again);  // evicts "m10" in turn
    EXPECT_EQ(desk.event_text("r5", "m1", "started"), "Line native connection started");
}

TEST(NativeCmd, PermissionRequestsAreAnsweredThroughTheirConnection) {
    AgentDesk desk;
    auto respond = [&](const std::string& run, const std::string& request_id, const Json& option) {
        return desk.respond(run, "m1", request_id, option);
    };
    desk.start(desk.request("r1", "m1", "ask q1"));
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("type":"runtime.permission_requested")"));
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("requestId":"q1")"));
    EXPECT_EQ(respond("r1", "q1", "maybe"), "Permission option does not belong to this request");
    EXPECT_EQ(respond("r1", "q2", "allow"), "Test agent permission request is not pending");
    EXPECT_EQ(respond("r1", "q.1", "allow"), "Invalid task, run or member identifier");
    EXPECT_EQ(respond("r1", "q1", "allow"), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1",
                                R"({"optionId":"allow","requestId":"q1","type":"runtime.permission_resolved"})"));
    EXPECT_TRUE(desk.output_has("r1", "m1", "answered q1 allow"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_EQ(respond("r1", "q1", "allow"), "This run is no longer active");

    // No option at all reaches the adapter as such.
    desk.start(desk.request("r2", "m1", "ask q2"));
    EXPECT_TRUE(desk.output_has("r2", "m1", R"("requestId":"q2")"));
    EXPECT_EQ(respond("r2", "q2", nullptr), "ok");
    EXPECT_TRUE(desk.output_has("r2", "m1", "answered q2 -"));
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");

    // A turn that ignores its interrupt stays stopping for a while.
    desk.start(desk.request("r3", "m1", "deaf"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r3"}}), "ok");
    EXPECT_EQ(respond("r3", "q3", "allow"), "This run is stopping");
    EXPECT_EQ(desk.outcome("r3").substr(0, 8), "stopped:");

    // A one-process-per-turn runtime takes no answers.
    Json generic = desk.request("r4", "m1", "sleep 30");
    generic["runtime"]["adapter"] = "generic";
    generic["runtime"]["executable"] = testing::scripted_agent().string();
    generic["runtime"]["args"] = Json::array({"{prompt}"});
    desk.start(generic);
    EXPECT_EQ(desk.event_text("r4", "m1", "started"), "Line process started");
    EXPECT_EQ(respond("r4", "q4", "allow"), "This runtime does not support permission responses");
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r4"}}), "ok");
}

TEST(NativeCmd, SteeringReachesTheAgentAndAStubbornOneIsKilled) {
    AgentDesk desk;
    desk.start(desk.request("r1", "m1", "hold"));
    ASSERT_NE(desk.agent_pid("r1"), 0);
    EXPECT_EQ(desk.steer("r1", "m1", "more please"), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1", "steer: more please"));
    EXPECT_EQ(desk.steer("r1", "m1", "\u3000"),
              "Additional input must be nonempty and at most 1 MiB");
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r1"), "stopped: Native turn interrupted; conversation retained");

    desk.start(desk.request("r2", "m2", "deaf", desk.runtime({"--stubborn"})));
    const int stubborn = desk.agent_pid("r2", "m2");
    ASSERT_NE(stubborn, 0);
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r2"}}), "ok");
    EXPECT_EQ(desk.outcome("r2", "m2").substr(0, 8), "stopped:");
    EXPECT_TRUE(process_has_ended(stubborn));
}

// A large input to an agent that stopped reading waits for it, however long
// it pauses, and nothing else waits with it: the other members' runs start,
// stop and are listed meanwhile.
TEST(NativeCmd, ALargeSteerWaitsForAPausedAgentWhileOtherRunsGoOn) {
    AgentDesk desk;
    desk.start(desk.request("r1", "m1", "hold"));
    const int paused = desk.agent_pid("r1");
    ASSERT_NE(paused, 0);
    ASSERT_EQ(::kill(paused, SIGSTOP), 0);
    const std::string large(300 * 1024, 'x');  // far more than the pipe holds
    EXPECT_EQ(desk.steer("r1", "m1", large), "ok");

    desk.start(desk.request("r2", "m2", "reply b"));
    EXPECT_EQ(desk.outcome("r2", "m2"), "completed: Native Agent turn completed");
    desk.start(desk.request("r3", "m3", "hold"));
    ASSERT_NE(desk.agent_pid("r3", "m3"), 0);  // its turn has begun
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r3"}, {"memberId", "m3"}}), "ok");
    EXPECT_EQ(desk.outcome("r3", "m3"), "stopped: Native turn interrupted; conversation retained");
    const Json active = desk.call("active_runtime_turns", Json::object());
    EXPECT_NE(core::write_json_compact(active).find(R"("runId":"r1")"), std::string::npos) << active;

    ASSERT_EQ(::kill(paused, SIGCONT), 0);
    // Its echo comes back in output events of 4 KiB.
    std::string echoed;
    EXPECT_TRUE(desk.event("r1", "m1", [&](const Json& payload) {
        if (payload["kind"] == "stdout") echoed += payload["text"].get<std::string>();
        return echoed.find("steer: " + large) != std::string::npos;
    }));
    EXPECT_EQ(desk.steer("r1", "m1", "and more"), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1", "steer: and more"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r1"), "stopped: Native turn interrupted; conversation retained");
    desk.start(desk.request("r4", "m1", "reply c"));
    EXPECT_EQ(desk.event_text("r4", "m1", "started"), "Line native session continued");
    EXPECT_EQ(desk.outcome("r4"), "completed: Native Agent turn completed");
}

// With the monitors' clock a thousand times faster, 300 s of idleness pass in 0.3 s.
TEST(NativeCmd, AnIdleConnectionClosesAfterItsTime) {
    AgentDesk desk(std::map<std::string, std::string>{{"VELTRANE_TEST_CLOCK_SCALE", "1000"}});
    desk.start(desk.request("r1", "m1", "reply a"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_TRUE(process_has_ended(desk.agent_pid("r1")));
    // The closed connection leaves the table once it is cleaned up, after its
    // agent has ended; a run asked for before then is refused with the advice
    // to retry, as a caller is told.
    std::string answer;
    EXPECT_TRUE(eventually([&] {
        answer = desk.error_of("start_run", Json{{"request", desk.request("r2", "m1", "reply b")}});
        return answer.find("is disconnecting") == std::string::npos;
    }));
    EXPECT_EQ(answer, "ok");
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Line native connection started");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
}

}  // namespace
}  // namespace veltrane::runtime
