// The Pi connection against the real Pi tool (the pinned npm package in
// tests/peers/pi), answering from a stand-in model endpoint on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "runtime/agent_desk.hpp"
#include "runtime/pi/pi_launch_arguments.hpp"
#include "runtime/pi/pi_harness.hpp"
#include "peers/loopback_server.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::pi;
namespace {

using core::Json;
using namespace std::chrono_literals;

const std::filesystem::path kPiFolder = std::filesystem::path(VELTRANE_TEST_DIR) / "peers" / "pi";

// A temporary agent directory whose model configuration names the stand-in.
struct PiHome {
    explicit PiHome(int port) {
        std::filesystem::create_directories(agent_dir());
        std::filesystem::create_directories(work_dir());
        const Json models = {
            {"providers",
             {{"standin",
               {{"baseUrl", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                {"api", "openai-completions"},
                {"apiKey", "stand-in-key"},
                {"compat", {{"supportsDeveloperRole", false}, {"supportsReasoningEffort", false}}},
                {"models", Json::array({{{"id", "echo-1"}}})}}}}}};
        veltrane::testing::write_file(agent_dir() / "models.json", core::write_json_pretty(models));
        // Pi retries a failed model request itself; short waits, and no
        // retries of the HTTP client under it, keep its retries countable.
        veltrane::testing::write_file(agent_dir() / "settings.json",
                                      R"({"retry":{"baseDelayMs":200,"provider":{"maxRetries":0}}})");
    }
    std::filesystem::path agent_dir() const { return root.path() / "agent"; }
    std::filesystem::path work_dir() const { return root.path() / "work"; }
    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"PI_CODING_AGENT_DIR", agent_dir().string()}, {"HOME", root.path().string()}, {"NO_COLOR", "1"}};
    }

    veltrane::testing::TempDir root;
};

class PiPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(pi_program())) {
            GTEST_SKIP() << "The Pi peer is not installed (" << pi_program().string()
                         << "); scripts/setup installs it with npm ci in tests/peers/pi";
        }
        model_ = std::make_unique<veltrane::testing::LoopbackServer>(kPiFolder / "model_server.mjs", 90s);
        home_ = std::make_unique<PiHome>(model_->port());
    }

    static std::filesystem::path pi_program() { return kPiFolder / "node_modules" / ".bin" / "pi"; }

    StartRequest request(std::string prompt) const {
        StartRequest request = pi_request(std::move(prompt), {"--offline", "--no-skills", "--no-extensions",
                                                              "--no-context-files", "--no-prompt-templates"},
                                          home_->work_dir().string());
        request.model = "standin/echo-1";
        return request;
    }

    // Pi as a member's runtime, with `extra` arguments after the test's own.
    Json runtime(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = request("").runtime.args;
        args.insert(args.end(), extra.begin(), extra.end());
        return Json{{"id", "pi"},      {"name", "Pi"},     {"executable", pi_program().string()},
                    {"adapter", "pi"}, {"enabled", true}, {"args", args}};
    }

    // A command runner whose agents find the stand-in's Pi home.
    std::unique_ptr<AgentDesk> open_desk() const {
        const auto environment = home_->environment();
        return std::make_unique<AgentDesk>(std::map<std::string, std::string>(environment.begin(), environment.end()),
                                           VELTRANE_CMD_PATH, 150s);
    }

    // A start_run request of member "m1" on the stand-in model.
    Json turn(AgentDesk& desk, const std::string& run, const std::string& prompt, const Json& runtime) const {
        Json args = desk.request(run, "m1", prompt, runtime);
        args["model"] = "standin/echo-1";
        args["directory"] = home_->work_dir().string();
        return args;
    }

    std::unique_ptr<PiHarness> start(const StartRequest& first_turn) {
        auto arguments = pi_launch_arguments(first_turn);
        EXPECT_TRUE(arguments) << arguments.error();
        // Loading Pi can take long on a busy machine; the test is about the protocol.
        PiRpcTimings timings;
        timings.startup_limit = 120s;
        return std::make_unique<PiHarness>(pi_program().string(), *arguments, home_->environment(), first_turn,
                                           timings);
    }

    // The text of the assistant messages that ended so far.
    static std::vector<std::string> answers(const OutputLog& log) {
        std::vector<std::string> texts;
        for (const auto& line : log.lines_of_type("message_end")) {
            const Json& message = line["message"];
            if (message.value("role", "") != "assistant") continue;
            std::string text;
            for (const auto& part : message["content"]) text += part.value("text", "");
            texts.push_back(text);
        }
        return texts;
    }

    std::unique_ptr<veltrane::testing::LoopbackServer> model_;  // the stand-in model endpoint
    std::unique_ptr<PiHome> home_;
};

TEST_F(PiPeer, StartsAndReportsItsSessionState) {
    auto pi = start(request("Say hello"));
    ASSERT_TRUE(pi->log().wait_for_type("runtime.session_ready", 1, 150s)) << "Pi did not answer get_state";
    const Json ready = pi->log().lines_of_type("runtime.session_ready").at(0);
    const std::string session = ready["sessionId"];
    EXPECT_FALSE(session.empty());
    EXPECT_EQ(ready["model"]["provider"], "standin");
    EXPECT_EQ(ready["model"]["id"], "echo-1");
    EXPECT_EQ(pi->log().lines_of_type("session").at(0),
              (Json{{"type", "session"}, {"id", session}, {"cwd", home_->work_dir().string()}}));
    EXPECT_EQ(pi->log().lines_of_type("runtime.capabilities").size(), 1u);
    EXPECT_FALSE(pi->connection().is_failed());
}

// Through the command runner: the application's adapter table starts Pi and
// keeps its connection for the second turn, which resumes the session.
TEST_F(PiPeer, CarriesTwoTurnsOfOneConversationThroughStartRun) {
    auto runner = open_desk();
    AgentDesk& desk = *runner;
    const Json pi = runtime();
    auto turn = [&](const std::string& run, const std::string& prompt) {
        return this->turn(desk, run, prompt, pi);
    };

    desk.start(turn("r1", "first question"));
    EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Pi native connection started");
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_TRUE(desk.output_has("r1", "m1", "Stand-in answer 1: first question"));
    const auto session = desk.output_of_type("r1", "m1", "session");
    ASSERT_TRUE(session);
    const std::string session_id = session->value("id", "");
    ASSERT_FALSE(session_id.empty());

    Json second = turn("r2", "second question");
    second["sessionId"] = session_id;
    desk.start(second);
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Pi native session continued");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
    // The model saw both user messages: the conversation went on.
    EXPECT_TRUE(desk.output_has("r2", "m1", "Stand-in answer 2: second question"));
}

// A stop that lands while the model streams its answer, or while Pi waits
// for the confirmation of a tool call, ends the turn stopped and keeps the
// conversation: the next turn goes on in the same Pi process and session.
TEST_F(PiPeer, AStoppedTurnKeepsItsProcessAndSession) {
    const Json confirming = runtime({"--extension", (kPiFolder / "confirm_tools.ts").string()});
    auto runner = open_desk();
    AgentDesk& desk = *runner;
    std::string session_id;
    auto turn = [&](const std::string& run, const std::string& prompt) {
        Json args = this->turn(desk, run, prompt, confirming);
        if (!session_id.empty()) args["sessionId"] = session_id;
        desk.start(args);
    };

    turn("r1", "answer slowly");
    const auto session = desk.output_of_type("r1", "m1", "session");
    ASSERT_TRUE(session);
    session_id = session->value("id", "");
    struct Stop {
        std::string run, prompt, shown;  // stopped once `shown` is in its output
    };
    for (const Stop& stop : {Stop{"r1", "answer slowly", R"("type":"message_update")"},
                             Stop{"r3", "use bash", "pi-extension-confirm"}}) {
        if (stop.run != "r1") turn(stop.run, stop.prompt);
        ASSERT_TRUE(desk.output_has(stop.run, "m1", stop.shown)) << stop.prompt;
        EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", stop.run}, {"memberId", "m1"}}), "ok");
        EXPECT_EQ(desk.outcome(stop.run), "stopped: Native turn interrupted; conversation retained") << stop.prompt;

        const std::string next = stop.run == "r1" ? "r2" : "r4";
        turn(next, "go on");
        EXPECT_EQ(desk.event_text(next, "m1", "started"), "Pi native session continued") << stop.prompt;
        EXPECT_EQ(desk.outcome(next), "completed: Native Agent turn completed") << stop.prompt;
        // The model saw every user message so far: the conversation went on.
        const std::string answer = "Stand-in answer " + std::string(next == "r2" ? "2" : "4") + ": go on";
        EXPECT_TRUE(desk.output_has(next, "m1", answer)) << stop.prompt;
    }
}

// Steering input that a stopped turn left in Pi's queue never reaches the
// next instruction: Pi has no clear_queue, so the member's next turn goes on
// in a fresh Pi on the same session, and the model answers the instruction.
TEST_F(PiPeer, AStoppedTurnsSteeringDoesNotHijackTheNextInstruction) {
    auto runner = open_desk();
    AgentDesk& desk = *runner;
    const Json pi = runtime();
    desk.start(turn(desk, "r1", "answer slowly", pi));
    const auto session = desk.output_of_type("r1", "m1", "session");
    ASSERT_TRUE(session);
    ASSERT_TRUE(desk.output_has("r1", "m1", R"("type":"message_update")"));
    EXPECT_EQ(desk.steer("r1", "m1", "stale steering text"), "ok");
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r1"), "stopped: Native turn interrupted; conversation retained");
    EXPECT_TRUE(desk.output_has("r1", "m1", "Unknown command: clear_queue"));

    Json next = turn(desk, "r2", "the new instruction", pi);
    next["sessionId"] = session->value("id", "");
    desk.start(next);
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
    EXPECT_TRUE(desk.output_has("r2", "m1", ": the new instruction"));
    for (const Json& line : desk.outputs("r2", "m1")) {
        EXPECT_EQ(line.dump().find("Stand-in answer 3: stale steering text"), std::string::npos) << line.dump();
    }
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Pi native connection started");
}

// Pi retries a model request the server answered with HTTP 500: the turn
// stays running through its retries and completes with the reply it
// recovered.
TEST_F(PiPeer, ATurnGoesOnThroughPisOwnRetriesAndKeepsTheRecoveredReply) {
    auto runner = open_desk();
    AgentDesk& desk = *runner;
    desk.start(turn(desk, "r1", "please fail twice", runtime()));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_TRUE(desk.output_has("r1", "m1", "Recovered after a retry: please fail twice"));
    std::size_t retries = 0;
    for (const Json& line : desk.outputs("r1", "m1")) retries += line.value("type", "") == "auto_retry_start";
    EXPECT_EQ(retries, 2u);
}

}  // namespace
}  // namespace veltrane::testing
