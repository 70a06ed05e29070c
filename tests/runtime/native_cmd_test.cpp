// Long-lived agent connections end to end through the command runner, with
// the test adapter registered in its test build (veltrane-cmd-testing).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "runtime/test_adapter/line_agent.hpp"
#include "runtime/turn_test_support.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using namespace std::chrono_literals;
using veltrane::testing::CmdSession;
using veltrane::testing::process_has_ended;
using veltrane::testing::TempDir;

// One veltrane-cmd session and everything it has written so far.
class AgentDesk {
public:
    // The environment is taken by value so that the data home can be set in the copy, replacing an
    // entry the caller may have passed. The session is emplaced in the body, not in an
    // initialiser, because it must be started with the completed map.
    explicit AgentDesk(std::map<std::string, std::string> env = {}) {
        env["XDG_DATA_HOME"] = data_.path().string();
        session_.emplace(env, VELTRANE_CMD_TESTING_PATH);
    }
    // Ends the session while both temporary directories still exist; they are declared before it
    // and so are destroyed after it.
    ~AgentDesk() {
        if (session_) session_->finish();
    }

    Json runtime(std::vector<std::string> args = {}) const {
        return Json{{"id", "line"},
                    {"name", "Line"},
                    {"executable", testing::line_agent_script().string()},
                    {"adapter", std::string(testing::kLineAgentAdapter)},
                    {"enabled", true},
                    {"args", args}};
    }
    // A null runtime_config stands for the plain line agent of runtime(). The task is "t1"
    // throughout, so a test tells its turns apart by run and member alone.
    Json request(const std::string& run, const std::string& member, const std::string& prompt,
                 Json runtime_config = nullptr) const {
        return Json{{"taskId", "t1"},
                    {"runId", run},
                    {"memberId", member},
                    {"runtime", runtime_config.is_null() ? runtime() : runtime_config},
                    {"model", ""},
                    {"directory", work_.path().string()},
                    {"prompt", prompt}};
    }

    // Sends a command and waits for its answer: {"ok":..} or {"err":..}.
    Json call(const std::string& cmd, const Json& args) {
        // The id is fixed before sending and captured by value. Lines without an id read as 0,
        // which no command uses because numbering starts at 1, so events arriving before the
        // answer are kept and passed over.
        const int id = next_id_++;
        session_->send(core::write_json_compact(Json{{"id", id}, {"cmd", cmd}, {"args", args}}));
        const Json* answer = wait_for([id](const Json& line) { return line.value("id", 0) == id; });
        return answer ? *answer : Json{{"err", "no answer"}};
    }
    // Folds an answer into one comparable string: the error text, or "ok" when the answer has no
    // "err" key. A command that got no answer therefore shows up as "no answer" and not as
    // success.
    std::string error_of(const std::string& cmd, const Json& args) {
        const Json answer = call(cmd, args);
        return answer.contains("err") ? answer["err"].get<std::string>() : "ok";
    }
    // Checks only that the command was accepted. The turn itself goes on afterwards, so tests wait
    // for its effects with event(), outcome() and the like.
    void start(const Json& request) { EXPECT_EQ(error_of("start_run", Json{{"request", request}}), "ok"); }

    // The first runtime event of that run and member satisfying `matches`.
    const Json* event(const std::string& run, const std::string& member,
                      const std::function<bool(const Json&)>& matches) {
        // Lines already read are searched too, so an event may be asked for long after it came and
        // in any order. Asking twice with the same condition gives the same first event again, not
        // the next one.
        return wait_for([&](const Json& line) {
            if (line.value("event", "") != "runtime-event") return false;
            const Json& payload = line["payload"];
            return payload["runId"] == run && payload["memberId"] == member && matches(payload);
        });
    }
    std::string event_text(const std::string& run, const std::string& member, const std::string& kind) {
        const Json* found = event(run, member, [&](const Json& payload) { return payload["kind"] == kind; });
        return found ? (*found)["payload"]["text"].get<std::string>() : "(none)";
    }
    // Waits for whichever of the three final kinds comes first and joins kind and text, as in
    // "completed: Native Agent turn completed". Tests that care only about the kind compare the
    // first eight characters, "stopped:".
    std::string outcome(const std::string& run, const std::string& member = "m1") {
        const Json* found = event(run, member, [](const Json& payload) {
            return payload["kind"] == "completed" || payload["kind"] == "failed" || payload["kind"] == "stopped";
        });
        return found ? (*found)["payload"]["kind"].get<std::string>() + ": " +
                           (*found)["payload"]["text"].get<std::string>()
                     : "(none)";
    }
    // The text must lie within a single stdout event; a match split over two events is not found.
    // A miss costs the full time limit and also records a test failure, so this cannot be used to
    // show that something is absent.
    bool output_has(const std::string& run, const std::string& member, const std::string& text) {
        return event(run, member, [&](const Json& payload) {
                   return payload["kind"] == "stdout" &&
                          payload["text"].get<std::string>().find(text) != std::string::npos;
               }) != nullptr;
    }
    // Reads the process id out of the agent's test.ready record, whose event text is parsed as one
    // JSON document. Gives 0 if no such event came, which callers that need a real process must
    // check before using it.
    int agent_pid(const std::string& run, const std::string& member = "m1") {
        const Json* ready = event(run, member, [](const Json& payload) {
            return payload["text"].get<std::string>().find("test.ready") != std::string::npos;
        });
        if (!ready) return 0;
        return core::parse_json((*ready)["payload"]["text"].get<std::string>())->value("pid", 0);
    }

    const TempDir& work() const { return work_; }

private:
    // Looks through the kept lines first and then reads new ones, storing each of them even when
    // it does not match, since a later wait may want it. Reading goes in steps of 100 ms so that
    // the deadline is looked at between them. The returned pointer stays good as long as the desk.
    const Json* wait_for(const std::function<bool(const Json&)>& matches, std::chrono::milliseconds limit = 30s) {
        for (const Json& line : lines_) {
            if (matches(line)) return &line;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = session_->read_line(100ms);
            if (!line) continue;
            lines_.push_back(std::move(*line));
            if (matches(lines_.back())) return &lines_.back();
        }
        // This failure does not end the test: callers get null and turn it into "(none)", 0 or
        // false, so the comparison in the test fails as well and shows what was expected.
        ADD_FAILURE() << "no such line came";
        return nullptr;
    }

    TempDir data_, work_;
    std::optional<CmdSession> session_;
    std::deque<Json> lines_;  // stable addresses
    int next_id_ = 1;
};

TEST(NativeCmd, ReusesChangesAndEvictsConnections) {
    AgentDesk desk;
    desk.start(desk.request("r1", "m1", "reply a"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    // Kept so that the test can show below that this very process ended once the changed request
    // replaced it.
    const int first = desk.agent_pid("r1");
    desk.start(desk.request("r2", "m1", "reply b"));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Line native session continued");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");

    Json changed = desk.request("r3", "m1", "reply c");
    // Only the model differs from the earlier requests of m1, and that is enough for the kept
    // connection to be closed and a new one started.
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
        // Each outcome is awaited before the next member starts, so that every connection is idle
        // by then. All these members share the run id r4 and are told apart by member id.
        EXPECT_EQ(desk.outcome("r4", id), "completed: Native Agent turn completed") << id;
    }
    // The seventeenth closes the first idle one in the table's order ("m1"
    // sorts first among the fingerprints), then starts.
    desk.start(desk.request("r4", "m17", "reply x"));
    EXPECT_EQ(desk.event_text("r4", "m17", "started"), "Line native connection started");
    EXPECT_TRUE(process_has_ended(m1_agent));
    EXPECT_EQ(desk.outcome("r4", "m17"), "completed: Native Agent turn completed");
    // Repeats the configuration of r3, model included. A new connection is therefore due to the
    // eviction and not to a changed request.
    Json again = desk.request("r5", "m1", "reply c");
    again["model"] = "other";
    desk.start(again);  // evicts "m10" in turn
    EXPECT_EQ(desk.event_text("r5", "m1", "started"), "Line native connection started");
}

TEST(NativeCmd, PermissionRequestsAreAnsweredThroughTheirConnection) {
    AgentDesk desk;
    // A null option leaves the key out of the arguments altogether instead of sending a JSON null,
    // which is the case the second run tests.
    auto respond = [&](const std::string& run, const std::string& request_id, Json option) {
        Json args{{"runId", run}, {"memberId", "m1"}, {"requestId", request_id}};
        if (!option.is_null()) args["optionId"] = option;
        return desk.error_of("respond_runtime_permission", args);
    };
    desk.start(desk.request("r1", "m1", "ask q1"));
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("type":"runtime.permission_requested")"));
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("requestId":"q1")"));
    // The refused answers come first on purpose: a wrong option, an unknown request and a
    // malformed identifier must leave q1 pending, which the accepted answer after them proves.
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
    // The stop command is answered before the turn has ended, so this answer meets a run that is
    // still stopping. The state is checked before the request id, as no q3 was ever asked.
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
    // Waits until the agent has announced itself, so the steering below meets a running process.
    ASSERT_NE(desk.agent_pid("r1"), 0);
    EXPECT_EQ(desk.error_of("steer_run", Json{{"runId", "r1"}, {"memberId", "m1"}, {"prompt", "more please"}}), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1", "steer: more please"));
    // U+3000 is the ideographic space: input made up of white space beyond ASCII counts as empty
    // too.
    EXPECT_EQ(desk.error_of("steer_run", Json{{"runId", "r1"}, {"memberId", "m1"}, {"prompt", "\u3000"}}),
              "Additional input must be nonempty and at most 1 MiB");
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r1"), "stopped: Native turn interrupted; conversation retained");

    // A separate member with its own arguments gets its own agent process. Unlike the interrupted
    // turn above, whose conversation is retained, stopping this one has to end the process.
    desk.start(desk.request("r2", "m2", "deaf", desk.runtime({"--stubborn"})));
    const int stubborn = desk.agent_pid("r2", "m2");
    ASSERT_NE(stubborn, 0);
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r2"}}), "ok");
    EXPECT_EQ(desk.outcome("r2", "m2").substr(0, 8), "stopped:");
    EXPECT_TRUE(process_has_ended(stubborn));
}

// With the monitors' clock a thousand times faster, 300 s of idleness pass in 0.3 s.
TEST(NativeCmd, AnIdleConnectionClosesAfterItsTime) {
    AgentDesk desk(std::map<std::string, std::string>{{"VELTRANE_TEST_CLOCK_SCALE", "1000"}});
    desk.start(desk.request("r1", "m1", "reply a"));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    // The process id comes from a line read earlier and kept, so it can still be looked up after
    // the agent is gone.
    EXPECT_TRUE(process_has_ended(desk.agent_pid("r1")));
    desk.start(desk.request("r2", "m1", "reply b"));
    // The configuration is the same as in r1, so "started" in place of "continued" shows that the
    // idle connection was really dropped.
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Line native connection started");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
}

}  // namespace
}  // namespace veltrane::runtime
