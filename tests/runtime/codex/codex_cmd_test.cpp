// Codex turns end to end through the command runner: the built-in adapter
// starts the scripted fake app server once and carries several turns of
// one conversation on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/agent_desk.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using testing::AgentDesk;
using veltrane::testing::read_file;
using veltrane::testing::TempDir;

const std::string kFakeAppServer = std::string(VELTRANE_TEST_DIR) + "/runtime/codex/fake_app_server.js";

Json codex_runtime() {
    return Json{{"id", "codex"}, {"name", "Codex"}, {"executable", kFakeAppServer}, {"adapter", "codex"},
                {"enabled", true}, {"args", Json::array()}};
}

Json parsed(const std::string& text) {
    auto value = core::parse_json(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(Json(nullptr));
}

const std::string kTurnStarted =
    R"({"id":"$id","result":{"turn":{"id":"$turn"}}},{"method":"turn/started","params":{"threadId":"$thread","turn":{"id":"$turn"}}})";

std::string message_and_completion(const std::string& text) {
    return R"({"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn","item":{"id":"msg-$turn","type":"agentMessage","text":")" +
           text + R"("}}},{"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed","items":[]}}})";
}

// Turn 1 asks for approval and finishes once answered; turn 2 runs until
// stopped; turn 3 answers turn/start late; turn 4 finishes at once.
Json four_turns() {
    return parsed(R"({"turns":[
        {"on":{"turn/start":[)" + kTurnStarted + R"(,{"id":90,"method":"item/commandExecution/requestApproval",
                  "params":{"threadId":"$thread","turnId":"$turn","itemId":"cmd-1","command":"touch marker"}}],
               "response":[)" + message_and_completion("The command ran.") + R"(]}},
        {},
        {"on":{"turn/start":[{"sleepMs":500},)" + kTurnStarted + R"(]}},
        {"on":{"turn/start":[)" + kTurnStarted + "," + message_and_completion("Still here.") + R"(]}}]})");
}

// What the client wrote to the fake app server, one message per line.
std::vector<Json> sent(const std::filesystem::path& log) {
    std::vector<Json> messages;
    const std::string text = read_file(log);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        messages.push_back(parsed(text.substr(start, end - start)));
    }
    return messages;
}

std::size_t count_method(const std::vector<Json>& messages, const std::string& method) {
    return std::ranges::count_if(messages, [&](const Json& message) { return message.value("method", "") == method; });
}

bool contains(const std::vector<Json>& messages, const std::string& message) {
    return std::ranges::find(messages, parsed(message)) != messages.end();
}

TEST(CodexCmd, TurnsPermissionsSteeringAndStopsShareOneAppServer) {
    TempDir scratch;
    const auto log = scratch.path() / "sent.log";
    AgentDesk desk({{"FAKE_CODEX_SCRIPT", core::write_json_compact(four_turns())}, {"FAKE_CODEX_LOG", log.string()}});
    const auto request = [&](const std::string& run, const std::string& prompt) {
        return desk.request(run, "m1", prompt, codex_runtime());
    };

    // An approval reaches the event stream and its answer the app server.
    desk.start(request("r1", "run the command"));
    EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Codex native connection started");
    const auto permission = desk.output_of_type("r1", "m1", "runtime.permission_requested");
    ASSERT_TRUE(permission);
    EXPECT_EQ((*permission)["toolCall"]["kind"], "item/commandExecution/requestApproval");
    const std::string request_id = (*permission)["requestId"];
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "maybe"), "Permission option does not belong to this request");
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "accept"), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1", "The command ran."));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_EQ(desk.respond("r1", "m1", request_id, "accept"), "This run is no longer active");

    // The second turn continues the conversation; added input and a stop reach it.
    desk.start(request("r2", "keep going"));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Codex native session continued");
    EXPECT_TRUE(desk.output_has("r2", "m1", R"("method":"turn/started")"));
    EXPECT_EQ(desk.steer("r2", "m1", "and faster"), "ok");
    EXPECT_TRUE(desk.output_has("r2", "m1", R"({"mode":"steer","text":"and faster","type":"runtime.input_accepted"})"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r2"}, {"memberId", "m1"}}), "ok");
    EXPECT_EQ(desk.outcome("r2"), "stopped: Native turn interrupted; conversation retained");

    // A stop before the app server named the turn goes out once it has.
    desk.start(request("r3", "slow start"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r3"}}), "ok");
    EXPECT_EQ(desk.outcome("r3"), "stopped: Native turn interrupted; conversation retained");

    desk.start(request("r4", "still there?"));
    EXPECT_EQ(desk.event_text("r4", "m1", "started"), "Codex native session continued");
    EXPECT_TRUE(desk.output_has("r4", "m1", "Still here."));
    EXPECT_EQ(desk.outcome("r4"), "completed: Native Agent turn completed");

    const auto messages = sent(log);
    EXPECT_EQ(count_method(messages, "initialize"), 1u);
    EXPECT_EQ(count_method(messages, "thread/start"), 1u);
    EXPECT_EQ(count_method(messages, "turn/start"), 4u);
    EXPECT_TRUE(contains(messages, R"({"id":90,"result":{"decision":"accept"}})"));
    EXPECT_TRUE(contains(messages, R"({"method":"turn/steer","id":5,"params":{"expectedTurnId":"turn-2","input":
        [{"text":"and faster","text_elements":[],"type":"text"}],"threadId":"thr-1"}})"));
    EXPECT_EQ(count_method(messages, "turn/interrupt"), 2u);
    EXPECT_TRUE(contains(messages, R"({"id":8,"method":"turn/interrupt","params":{"threadId":"thr-1","turnId":"turn-3"}})"));
}

// A Codex that ignores the interrupt loses its conversation: the turn says
// so, and the member's next turn starts a new app server.
TEST(CodexCmd, AnIgnoredInterruptEndsTheConversation) {
    const Json script = parsed(R"({"on":{"turn/start":[)" + kTurnStarted + R"(],"turn/interrupt":[]}})");
    AgentDesk desk({{"FAKE_CODEX_SCRIPT", core::write_json_compact(script)}});
    desk.start(desk.request("r1", "m1", "hold", codex_runtime()));
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("method":"turn/started")"));
    EXPECT_EQ(desk.error_of("stop_run", Json{{"runId", "r1"}}), "ok");
    EXPECT_EQ(desk.outcome("r1"), "stopped: Native connection closed after interrupt timeout");

    // The old connection leaves the table right after its child is gone.
    std::string started;
    for (int attempt = 0; attempt < 50; ++attempt) {
        started = desk.error_of("start_run", Json{{"request", desk.request("r2", "m1", "again", codex_runtime())}});
        if (started.find("disconnecting") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(started, "ok");
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Codex native connection started");
}

}  // namespace
}  // namespace veltrane::runtime
