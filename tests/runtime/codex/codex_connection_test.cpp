// The Codex connection's lifecycle against the scripted fake app server:
// handshake, thread and turns, reuse, interrupts and the startup deadline.
#include <gtest/gtest.h>

#include "runtime/codex/codex_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
namespace {

using core::Json;
using ::veltrane::testing::TempDir;

// A typo in the text is reported together with the text, and the test goes on with an empty
// object. Expected messages are built with this too, not just the fake server's scripts.
Json script(std::string_view text) {
    auto parsed = core::parse_json(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Json::object());
}

// A turn that streams one agent message and completes.
constexpr std::string_view kCompletingTurn = R"({"on":{"turn/start":[
    {"id":"$id","result":{"turn":{"id":"$turn"}}},
    {"method":"turn/started","params":{"threadId":"$thread","turn":{"id":"$turn","status":"inProgress","items":[],"startedAt":5,"extra":1}}},
    {"method":"item/agentMessage/delta","params":{"threadId":"$thread","turnId":"$turn","itemId":"m1","delta":"Hel"}},
    {"method":"item/started","params":{"threadId":"$thread","turnId":"$turn","item":{"type":"agentMessage","id":"m1","text":""}}},
    {"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn","item":{"type":"agentMessage","id":"m1","text":"Hello"}}},
    {"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed","items":[]}}}]}})";

// The connection's own lines carry a type, while forwarded notifications keep the server's method,
// so each line is named by whichever it has. Comparing the whole list checks the order and also
// that no extra line was written.
std::vector<std::string> types_of(const std::vector<Json>& lines) {
    std::vector<std::string> types;
    for (const auto& line : lines) types.push_back(line.contains("type") ? line["type"] : line["method"]);
    return types;
}

class CodexConnectionTest : public ::testing::Test {
protected:
    TempDir work_;
};

// Follows one prompt both ways: what the server received, then what the turn recorded. Request ids
// count up from 1, so initialize, thread/start and turn/start take 1, 2 and 3, while initialized
// is a notification and takes none.
TEST_F(CodexConnectionTest, FirstTurnRunsThroughHandshakeThreadAndTurn) {
    CodexPeer peer(codex_request(work_.path(), R"({"prompt":"Say hello"})"), script(kCompletingTurn));
    EXPECT_EQ(describe(peer.wait_outcome()), "completed");

    const auto sent = peer.sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], script(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"veltrane","version":"0.7.2"}}})"));
    EXPECT_EQ(sent[1], script(R"({"method":"initialized"})"));
    EXPECT_EQ(sent[2]["id"], 2);
    EXPECT_EQ(sent[2]["method"], "thread/start");
    EXPECT_EQ(sent[2]["params"]["approvalPolicy"], "never");
    EXPECT_EQ(sent[3]["id"], 3);
    EXPECT_EQ(sent[3]["method"], "turn/start");
    EXPECT_EQ(sent[3]["params"]["threadId"], "thr-1");
    EXPECT_EQ(sent[3]["params"]["input"], script(R"([{"type":"text","text":"Say hello","text_elements":[]}])"));

    const auto lines = peer.turn(0).output_lines();
    // Three lines announce the thread before any turn output. The script's item/started leaves no
    // line, so its five notifications yield four lines, seven in all.
    EXPECT_EQ(types_of(lines),
              (std::vector<std::string>{"thread.started", "codex.app_server.thread_ready", "runtime.capabilities",
                                        "turn/started", "item/agentMessage/delta", "item.completed",
                                        "codex.app_server.turn_completed"}));
    EXPECT_EQ(lines[0], script(R"({"type":"thread.started","thread_id":"thr-1"})"));
    EXPECT_EQ(lines[1], script(R"({"type":"codex.app_server.thread_ready","threadId":"thr-1","model":"gpt-fake",
        "modelProvider":"fake","reasoningEffort":null,"source":"server"})"));
    EXPECT_EQ(lines[2], script(R"({"type":"runtime.capabilities","steer":true,"followUp":false,"approvals":true})"));
    // The turn is rebuilt, not copied: the script's extra member is gone, and completedAt and
    // durationMs, which the server didn't send, appear as null.
    EXPECT_EQ(lines[3]["params"], script(R"({"threadId":"thr-1","turn":{"id":"turn-1","status":"inProgress","items":[],
        "startedAt":5,"completedAt":null,"durationMs":null}})"));
    // agentMessage becomes agent_message, and the text is the full "Hello" of item/completed, not
    // the streamed "Hel".
    EXPECT_EQ(lines[5], script(R"({"type":"item.completed","threadId":"thr-1","turnId":"turn-1",
        "item":{"id":"m1","type":"agent_message","text":"Hello"}})"));
    EXPECT_EQ(lines[6], script(R"({"type":"codex.app_server.turn_completed","threadId":"thr-1","turnId":"turn-1",
        "status":"completed","error":null})"));
    EXPECT_FALSE(peer.connection().is_failed());
}

TEST_F(CodexConnectionTest, LaterTurnReusesTheThreadAndContinuesTheIdSequence) {
    CodexPeer peer(codex_request(work_.path()), script(kCompletingTurn));
    // The startup counts as the first turn: nothing new may start meanwhile.
    EXPECT_EQ(peer.send_prompt(codex_request(work_.path())).error(), "Codex already has an active turn");
    ASSERT_EQ(describe(peer.wait_outcome()), "completed");

    EXPECT_EQ(peer.send_prompt(codex_request(work_.path(), R"({"sessionId":"other"})")).error(),
              "Requested Codex thread differs from the live connection");
    ASSERT_TRUE(peer.send_prompt(codex_request(work_.path(), R"({"sessionId":"thr-1","prompt":"again"})")));
    EXPECT_EQ(describe(peer.wait_outcome()), "completed");

    // CodexPeer::send_prompt records a turn even when the connection refuses it. Index 0 is the
    // startup turn, 1 the prompt refused during startup, 2 the one for the other session, so the
    // accepted prompt is 3.
    const auto lines = peer.turn(3).output_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(types_of(std::vector<Json>(lines.begin(), lines.begin() + 3)),
              (std::vector<std::string>{"thread.started", "codex.app_server.thread_ready", "runtime.capabilities"}));
    EXPECT_EQ(lines[1]["source"], "liveConnection");
    EXPECT_EQ(lines.back()["turnId"], "turn-2");

    const auto sent = peer.sent();
    // The startup used ids 1 to 3 and the refused prompts used none, so the next request is 4.
    EXPECT_EQ(sent.back()["id"], 4);
    EXPECT_EQ(sent.back()["method"], "turn/start");
    EXPECT_EQ(sent.back()["params"]["input"][0]["text"], "again");
}

// A sessionId in the first request turns thread/start into thread/resume. The connection then
// compares the thread the server reports with the one asked for, and withholds the prompt if they
// differ.
TEST_F(CodexConnectionTest, ResumeSendsThreadResumeAndRefusesAnotherConversation) {
    {
        CodexPeer peer(codex_request(work_.path(), R"({"sessionId":"thr-1"})"), script(kCompletingTurn));
        EXPECT_EQ(describe(peer.wait_outcome()), "completed");
        const auto sent = peer.sent();
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[2]["method"], "thread/resume");
        EXPECT_EQ(sent[2]["params"]["threadId"], "thr-1");
        EXPECT_EQ(sent[2]["params"]["excludeTurns"], true);
    }
    // The fake server reports its own thread instead of thr-9. That fails the whole connection,
    // not just the turn.
    CodexPeer peer(codex_request(work_.path(), R"({"sessionId":"thr-9"})"), script(kCompletingTurn));
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex resumed a different conversation; prompt was not sent");
    EXPECT_TRUE(peer.connection().is_failed());
}

// One way for the startup to go wrong. The patch is merged into the default request, so {} leaves
// it unchanged; failure is the exact outcome text, and name only labels a failed check.
struct StartupCase {
    std::string name;
    std::string script;
    std::string patch;
    std::string failure;
};

// Whatever step fails, three things must follow: the turn ends with the given message, the
// connection counts as failed, and a later prompt is turned away, not replayed.
TEST_F(CodexConnectionTest, StartupFailuresEndTheTurnAndTheConnection) {
    // In the two permission cases the server's answer is checked against the request before the
    // prompt goes out. The default request asks for approvalPolicy never, so on-request doesn't
    // match. With read-only, a sandbox of type readOnly isn't enough: a missing networkAccess is
    // not taken as confirmation.
    const std::vector<StartupCase> cases = {
        {"initialize error", R"({"on":{"initialize":[{"id":"$id","error":{"code":1,"message":"boom"}}]}})", "{}",
         "Codex app-server request failed: boom"},
        {"error without message", R"({"on":{"initialize":[{"id":"$id","error":{"code":1}}]}})", "{}",
         "Codex app-server request failed: unknown protocol error"},
        {"initialize without result", R"({"on":{"initialize":[{"id":"$id","result":null}]}})", "{}",
         "Codex app-server initialize response is missing"},
        {"no thread id", R"({"thread":{"thread":{"id":""}}})", "{}", "Codex app-server did not return a thread ID"},
        {"no turn id", R"({"on":{"turn/start":[{"id":"$id","result":{"turn":{}}}]}})", "{}",
         "Codex app-server did not return a turn ID"},
        {"approval policy differs", R"({"thread":{"thread":{"id":"t"},"approvalPolicy":"on-request","sandbox":{"type":"dangerFullAccess"}}})",
         "{}", "Codex did not confirm the requested permission scope. The turn message was not sent."},
        {"read-only without networkAccess", R"({"thread":{"thread":{"id":"t"},"approvalPolicy":"on-request","sandbox":{"type":"readOnly"}}})",
         R"({"runtime":{"permissions":{"codex":{"sandbox":"read-only"}}}})",
         "Codex did not confirm the requested permission scope. The turn message was not sent."},
        {"peer exits", R"({"on":{"initialize":[{"exit":0}]}})", "{}",
         "Codex app-server disconnected before completing the turn"},
        {"unknown server request", R"({"on":{"initialized":[{"id":"x1","method":"item/tool/requestUserInput","params":{}}]}})",
         "{}", "Codex requested an unavailable client capability: item/tool/requestUserInput"},
    };
    for (const auto& c : cases) {
        CodexPeer peer(codex_request(work_.path(), c.patch), script(c.script));
        EXPECT_EQ(describe(peer.wait_outcome()), c.failure) << c.name;
        EXPECT_TRUE(peer.connection().is_failed()) << c.name;
        EXPECT_EQ(peer.send_prompt(codex_request(work_.path())).error(),
                  "Codex connection disconnected; this turn was not replayed")
            << c.name;
    }
}

// The client must answer a request it can't serve, under the server's own id x1, as a JSON-RPC
// caller would otherwise be left waiting. -32601 is the standard code for method not found.
TEST_F(CodexConnectionTest, UnknownServerRequestIsRefusedWithMethodNotFound) {
    CodexPeer peer(codex_request(work_.path()),
                   script(R"({"on":{"initialized":[{"id":"x1","method":"item/tool/call","params":{}}]}})"));
    peer.wait_outcome();
    const Json refusal =
        script(R"({"id":"x1","error":{"code":-32601,"message":"Veltrane does not provide this client capability"}})");
    // The child process writes the log, so the refusal may show up after the outcome is known. Its
    // position isn't fixed either, as the client's own requests may come before or after it.
    EXPECT_TRUE(eventually([&] {
        const auto sent = peer.sent();
        return std::find(sent.begin(), sent.end(), refusal) != sent.end();
    }));
    EXPECT_EQ(peer.lines_of(0, "codex.app_server.request_rejected").at(0)["method"], "item/tool/call");
}

TEST_F(CodexConnectionTest, StartupDeadlineAppliesUntilTheTurnIsKnown) {
    {
        CodexPeer peer(codex_request(work_.path()), script(R"({"on":{"initialize":[]}})"));
        // Passing the time in avoids a real wait. Taken just after the peer started, 29 seconds on
        // is still within the 30 second limit and 30.5 seconds on is past it.
        const auto now = CodexClock::now();
        EXPECT_EQ(describe(peer.connection().poll_outcome_at(now + std::chrono::seconds(29))), "running");
        EXPECT_FALSE(peer.connection().is_failed());
        EXPECT_EQ(describe(peer.connection().poll_outcome_at(now + std::chrono::seconds(30) + std::chrono::milliseconds(500))),
                  "Codex app-server initialization timed out; check the executable, login and model configuration");
        EXPECT_TRUE(peer.connection().is_failed());
    }
    CodexPeer peer(codex_request(work_.path()), Json::object());
    // With an empty script the fake server starts a turn and leaves it open. Once turn/started is
    // recorded the turn is known and the startup deadline no longer applies, so even five hours
    // later it is still running.
    ASSERT_TRUE(eventually([&] { return peer.lines_of(0, "turn/started").size() == 1; }));
    EXPECT_EQ(describe(peer.connection().poll_outcome_at(CodexClock::now() + std::chrono::hours(5))), "running");
}

TEST_F(CodexConnectionTest, InterruptSendsOneTurnInterruptAndKeepsTheConversation) {
    CodexPeer peer(codex_request(work_.path()), Json::object());
    ASSERT_TRUE(eventually([&] { return peer.lines_of(0, "turn/started").size() == 1; }));
    // The second call finds an interrupt already requested and must not send another.
    peer.connection().interrupt();
    peer.connection().interrupt();
    // The outcome text joins the server's status with a fixed reason, used when the turn carries
    // no error message.
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex turn interrupted: turn did not complete");
    EXPECT_FALSE(peer.connection().is_failed());
    peer.connection().interrupt();  // no turn running: nothing is sent

    std::size_t interrupts = 0;
    for (const auto& message : peer.sent()) {
        if (message.value("method", "") == "turn/interrupt") {
            ++interrupts;
            EXPECT_EQ(message["id"], 4);
            EXPECT_EQ(message["params"], script(R"({"threadId":"thr-1","turnId":"turn-1"})"));
        }
    }
    EXPECT_EQ(interrupts, 1u);
    // An interrupt ends the turn but not the thread, so the next prompt is accepted and its turn,
    // index 1, starts.
    EXPECT_TRUE(peer.send_prompt(codex_request(work_.path())));
    EXPECT_TRUE(eventually([&] { return peer.lines_of(1, "turn/started").size() == 1; }));
}

// turn/interrupt needs the turn's id, which the client can't know until the server reacts to
// turn/start. A stop asked for in between has to be remembered and sent later, otherwise the turn
// would run on.
TEST_F(CodexConnectionTest, StopBeforeTheTurnIdIsKnownIsDeliveredOnceItArrives) {
    // turn/start is answered only after the client's interrupt would have gone out.
    CodexPeer peer(codex_request(work_.path()), script(R"({"on":{"turn/start":[{"sleepMs":400},
        {"id":"$id","result":{"turn":{"id":"$turn"}}}]}})"));
    // Waiting for turn/start in the log puts the interrupt inside the 400 ms pause, after the
    // request and before its answer. The empty check is needed because the log may have no lines
    // yet, and back() on an empty vector is undefined.
    ASSERT_TRUE(eventually([&] {
        const auto sent = peer.sent();
        return !sent.empty() && sent.back().value("method", "") == "turn/start";
    }));
    peer.connection().interrupt();
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex turn interrupted: turn did not complete");
    EXPECT_EQ(peer.sent().back(), script(R"({"id":4,"method":"turn/interrupt","params":{"threadId":"thr-1","turnId":"turn-1"}})"));
}

// While initialize is held back for 300 ms there is no thread or turn to interrupt. The stop ends
// the startup itself, before the prompt is submitted.
TEST_F(CodexConnectionTest, StopDuringTheHandshakeEndsTheStartup) {
    CodexPeer peer(codex_request(work_.path()), script(R"({"on":{"initialize":[{"sleepMs":300},
        {"id":"$id","result":{}}]}})"));
    peer.connection().interrupt();
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex turn interrupted before submission");
}

TEST_F(CodexConnectionTest, TurnOutcomesAndErrorNotifications) {
    // Missing members fall back to fixed words: a turn without a status reads as unknown, an error
    // without a message as unknown error. An error notification without willRetry counts as final,
    // just like one where it is false.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"failed","error":{"message":"quota"}}}})",
         "Codex turn failed: quota"},
        {R"({"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn"}}})",
         "Codex turn unknown: turn did not complete"},
        {R"({"method":"error","params":{"threadId":"$thread","turnId":"$turn","error":{"message":"overloaded"}}})",
         "Codex app-server error: overloaded"},
        {R"({"method":"error","params":{"threadId":"$thread","turnId":"$turn","willRetry":false}})",
         "Codex app-server error: unknown error"},
    };
    for (const auto& [message, failure] : cases) {
        // Each script first sends an error with willRetry true. It must be recorded without ending
        // the turn, or the outcome would name "retrying" and not the message under test.
        CodexPeer peer(codex_request(work_.path()),
                       script(R"({"on":{"turn/start":[{"id":"$id","result":{"turn":{"id":"$turn"}}},)"
                              R"({"method":"error","params":{"threadId":"$thread","turnId":"$turn","willRetry":true,"error":{"message":"retrying"}}},)" +
                              message + "]}}"));
        EXPECT_EQ(describe(peer.wait_outcome()), failure) << message;
        const auto errors = peer.lines_of(0, "codex.app_server.error");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0]["params"]["willRetry"], true);
    }
}

// A notification counts only if both its threadId and its turnId match the running turn; the first
// two items each get one of them wrong. The last item has the right ids but follows
// turn/completed, when the turn is over.
TEST_F(CodexConnectionTest, NotificationsOfOtherTurnsAndThreadsAreIgnored) {
    CodexPeer peer(codex_request(work_.path()), script(R"({"on":{"turn/start":[
        {"id":"$id","result":{"turn":{"id":"$turn"}}},
        {"method":"item/completed","params":{"threadId":"$thread","turnId":"other","item":{"type":"x"}}},
        {"method":"item/completed","params":{"threadId":"thr-x","turnId":"$turn","item":{"type":"x"}}},
        {"method":"item/commandExecution/outputDelta","params":{"threadId":"$thread","turnId":"other","itemId":"c","delta":"no"}},
        {"method":"item/commandExecution/outputDelta","params":{"threadId":"$thread","turnId":"$turn","itemId":"c","delta":"yes","more":1}},
        {"method":"thread/tokenUsage/updated","params":{"threadId":"$thread","turnId":"$turn","tokenUsage":{"last":{"inputTokens":-1,"outputTokens":7}}}},
        {"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn","item":{"type":"reasoning","id":"r","summary":["a",3,"b"],"content":["secret"]}}},
        {"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed"}}},
        {"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn","item":{"type":"late"}}}]}})"));
    ASSERT_EQ(describe(peer.wait_outcome()), "completed");
    // Of the four completed items just the reasoning one is left, without the number in its
    // summary and without its raw content. Unlike an agent message, it travels in a
    // codex.app_server.item line that names the event in eventType.
    const auto items = peer.lines_of(0, "codex.app_server.item");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], script(R"({"type":"codex.app_server.item","eventType":"item.completed","threadId":"thr-1",
        "turnId":"turn-1","item":{"type":"reasoning","id":"r","summary":["a","b"]}})"));
    const auto deltas = peer.lines_of(0, "item/commandExecution/outputDelta");
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0], script(R"({"method":"item/commandExecution/outputDelta","params":{"threadId":"thr-1",
        "turnId":"turn-1","itemId":"c","delta":"yes"}})"));
    // The negative inputTokens is left out, not set to 0, and the window size the server didn't
    // send is given as null.
    EXPECT_EQ(peer.lines_of(0, "thread/tokenUsage/updated").at(0)["params"]["tokenUsage"],
              script(R"({"last":{"outputTokens":7},"modelContextWindow":null})"));
}

// turn/started can overtake the answer to turn/start. The client then takes the turn's id from the
// notification, and the later answer must agree with it without announcing the turn again.
TEST_F(CodexConnectionTest, AnEarlyTurnNotificationAdoptsTheTurn) {
    const std::string early =
        R"({"method":"turn/started","params":{"threadId":"$thread","turn":{"id":"early"}}})";
    {
        CodexPeer peer(codex_request(work_.path()),
                       script(R"({"on":{"turn/start":[)" + early + R"(,{"id":"$id","result":{"turn":{"id":"early"}}},
            {"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"early","status":"completed"}}}]}})"));
        EXPECT_EQ(describe(peer.wait_outcome()), "completed");
        EXPECT_EQ(peer.lines_of(0, "turn/started").size(), 1u);
    }
    CodexPeer peer(codex_request(work_.path()),
                   script(R"({"on":{"turn/start":[)" + early + R"(,{"id":"$id","result":{"turn":{"id":"$turn"}}}]}})"));
    // Here $turn is filled in with the fake server's own id, which isn't "early", so one request
    // ends up with two turn ids.
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex app-server returned a different active turn");
}

}  // namespace
}  // namespace veltrane::testing
