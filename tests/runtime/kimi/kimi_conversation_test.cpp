// A Kimi conversation against a scripted fake agent: the handshake, turns,
// updates, interrupts and the orderly close.
#include "runtime/kimi/kimi_harness.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;
namespace {

// Passing nullptr as the session leaves sessionId out altogether, which builds an update that
// belongs to no session. The default is the id under which the fresh-session tests run.
Json update_message(const Json& update, const Json& session = "sess-1") {
    Json params{{"update", update}};
    if (!session.is_null()) params["sessionId"] = session;
    return {{"jsonrpc", "2.0"}, {"method", "session/update"}, {"params", params}};
}

Json text_update(const std::string& text) {
    return {{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", text}}}};
}

TEST(KimiConversation, FreshHandshakeTurnsAndCloseUseTheStageIds) {
    KimiHarness agent;
    const Json init = agent.next_message();
    EXPECT_EQ(init, Json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,
        "clientInfo":{"name":"Veltrane","version":"0.7.2"},"clientCapabilities":{}}})"));
    agent.reply(1, init_result());
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":2,"method":"session/new",
        "params":{"cwd":"/work/project","mcpServers":[]}})"));
    agent.reply(2, session_result());
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":3,"method":"session/set_mode",
        "params":{"sessionId":"sess-1","modeId":"yolo"}})"));
    agent.reply(3, Json::object());
    // The ids are fixed per setup stage, not counted up: 4 belongs to the model request and 5 to
    // the effort request. This run asks for neither, so the ids go from 3 straight to 6.
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":6,"method":"session/prompt",
        "params":{"sessionId":"sess-1","prompt":[{"type":"text","text":"Fix the bug"}]}})"));
    EXPECT_TRUE(std::holds_alternative<TurnStillRunning>(agent.connection->poll_outcome()));

    agent.send(update_message(text_update("working")));
    agent.reply(6, {{"stopReason", "end_turn"}});
    EXPECT_TRUE(std::holds_alternative<TurnCompleted>(agent.wait_outcome()));
    // An update is recorded as its inner update object only, without the session id or the
    // JSON-RPC envelope. The session and capability lines must stand before anything the agent
    // says.
    EXPECT_EQ(agent.output.lines(), Json::parse(R"([
        {"resumed":false,"sessionId":"sess-1","type":"kimi.session"},
        {"approvals":true,"followUp":false,"steer":false,"type":"runtime.capabilities"},
        {"type":"kimi.acp.update","update":{"content":{"text":"working","type":"text"},"sessionUpdate":"agent_message_chunk"}},
        {"stopReason":"end_turn","type":"kimi.prompt_completed"}])"));

    // The next turn reuses the session: the session lines come first, in that turn's trace.
    ASSERT_TRUE(agent.connection->send_prompt(agent.next_turn("run-2", R"({"prompt":"And the tests"})")));
    // The two lines are checked straight after send_prompt returns, without waiting, so they have
    // to be recorded inside that call. resumed is now true because the live session is used again.
    EXPECT_EQ(agent.output.lines_of_run("run-2"), Json::parse(R"([
        {"resumed":true,"sessionId":"sess-1","type":"kimi.session"},
        {"approvals":true,"followUp":false,"steer":false,"type":"runtime.capabilities"}])"));
    const Json second = agent.next_message();
    // After the first prompt the ids do count up: 6 for the first prompt, 7 for this one and 8 for
    // the close below.
    EXPECT_EQ(second["id"], 7);
    EXPECT_EQ(second["params"]["prompt"][0]["text"], "And the tests");
    EXPECT_TRUE(std::holds_alternative<TurnStillRunning>(agent.connection->poll_outcome()));
    agent.reply(7, {{"stopReason", "end_turn"}});
    EXPECT_TRUE(std::holds_alternative<TurnCompleted>(agent.wait_outcome()));

    // Close while idle: one session/close however often close is called; it
    // settles with any answer, an error too.
    agent.connection->close();
    agent.connection->close();
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":8,"method":"session/close",
        "params":{"sessionId":"sess-1"}})"));
    // With session/close still unanswered the child must be left running, so the connection does
    // not yet agree to its termination.
    EXPECT_FALSE(agent.connection->terminate_after_close());
    agent.send({{"jsonrpc", "2.0"}, {"id", 8}, {"error", {{"code", -1}, {"message", "no"}}}});
    // The answer is taken in by the reader, not by this thread, so the change can only be awaited.
    // An error answer settles the close just as a result would, and it does not mark the
    // connection as failed.
    EXPECT_TRUE(eventually([&] { return agent.connection->terminate_after_close(); }));
    EXPECT_FALSE(agent.connection->is_failed());
    // This is what proves that the second close wrote nothing. It has to be the last step, because
    // remaining_messages gives up the connection.
    EXPECT_TRUE(agent.remaining_messages().empty());
}

TEST(KimiConversation, ModelAndEffortAreSetAndConfirmedBeforeThePrompt) {
    // The blanks around the model name are deliberate: the request below must carry the trimmed
    // "kimi-k2".
    KimiHarness agent(R"({"model":"  kimi-k2 ","reasoningEffort":"high",
        "runtime":{"permissions":{"kimi":{"mode":"manual"}}}})");
    const Json init = agent.next_message();
    agent.reply(init["id"], init_result());
    agent.reply(agent.next_message()["id"], session_result());
    // Manual permissions select the mode "default", where the fresh run above selects "yolo".
    EXPECT_EQ(agent.next_message()["params"]["modeId"], "default");
    agent.reply(3, Json::object());

    const Json model = agent.next_message();
    EXPECT_EQ(model, Json::parse(R"({"jsonrpc":"2.0","id":4,"method":"session/set_config_option",
        "params":{"sessionId":"sess-1","configId":"model","value":"kimi-k2"}})"));
    // Builds the answer to a set_config_option request, in which the agent states the values now
    // in force. The effort values sit one level deeper, inside a group, so this also covers
    // finding "high" in grouped options.
    const auto options = [](const std::string& model_value, const std::string& effort) {
        return Json{{"configOptions", Json::array({
            {{"id", "model"}, {"category", "model"}, {"type", "select"}, {"currentValue", model_value},
             {"options", Json::array({{{"value", "kimi-k2"}}})}},
            {{"id", "thinking-level"}, {"category", "thought_level"}, {"type", "select"}, {"currentValue", effort},
             {"options", Json::array({{{"group", "g"}, {"options", Json::array({{{"value", "off"}}, {{"value", "high"}}})}}})}},
        })}};
    };
    // The model is confirmed but the effort is still "off", so a second request is needed. Its
    // configId is the id the agent gave the option of category thought_level, here
    // "thinking-level", and not a fixed name.
    agent.reply(4, options("kimi-k2", "off"));
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":5,"method":"session/set_config_option",
        "params":{"sessionId":"sess-1","configId":"thinking-level","value":"high"}})"));
    agent.reply(5, options("kimi-k2", "high"));
    // The prompt goes out only after an answer that shows both the model and the effort as
    // requested.
    EXPECT_EQ(agent.next_message()["id"], 6);
    EXPECT_FALSE(agent.connection->is_failed());
}

TEST(KimiConversation, ResumedSessionHidesTheReplayedHistory) {
    KimiHarness agent(R"({"sessionId":"old-session"})");
    const Json init = agent.next_message();
    agent.reply(init["id"], init_result());
    const Json load = agent.next_message();
    EXPECT_EQ(load, Json::parse(R"({"jsonrpc":"2.0","id":2,"method":"session/load",
        "params":{"cwd":"/work/project","mcpServers":[],"sessionId":"old-session"}})"));
    // Sent before the answer to session/load, this counts as replayed history and must not reach
    // the output, although its session id is the right one.
    agent.send(update_message(text_update("history"), "old-session"));
    Json result = session_result();
    result.erase("sessionId");  // a load result may leave it out
    agent.reply(2, result);
    agent.next_message();  // set_mode
    // The same kind of update is recorded once the load has been answered, even though set_mode is
    // still open.
    agent.send(update_message(text_update("after load"), "old-session"));
    // This message and the next two must leave no trace: one names another session, one names
    // none, and the third is a thought chunk of the right session. The configuration update after
    // them is recorded.
    agent.send(update_message(text_update("someone else's"), "other-session"));
    agent.send(update_message(text_update("no session at all"), nullptr));
    agent.send(update_message({{"sessionUpdate", "agent_thought_chunk"}}, "old-session"));
    const Json config_update{{"sessionUpdate", "config_option_update"}, {"configOptions", Json::array()}};
    agent.send(update_message(config_update, "old-session"));
    agent.reply(3, Json::object());
    // The prompt is written only after the answer to id 3 has been handled, and that answer
    // follows the updates in the same pipe. Once the prompt has been read, the updates have been
    // dealt with and the output can be checked without waiting.
    EXPECT_EQ(agent.next_message()["params"]["sessionId"], "old-session");

    const auto updates = agent.output.of_type("kimi.acp.update");
    // The count is asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0]["update"], text_update("after load"));
    EXPECT_EQ(updates[1]["update"], config_update);
    EXPECT_EQ(agent.output.of_type("kimi.session")[0]["resumed"], true);
}

TEST(KimiConversation, StopReasonsOtherThanEndTurnFailOnlyTheTurn) {
    // A stop reason that is a string is quoted in the failure, while a missing or non-string one
    // is reported as missing. The recorded line keeps the raw value in each case, so the number 3
    // appears there as 3 and an absent reason as null.
    struct Row {
        Json result;
        std::string failure;
        Json stop_reason;
    };
    const Row rows[] = {
        {{{"stopReason", "cancelled"}}, "Kimi prompt ended without completion: cancelled", "cancelled"},
        {Json::object(), "Kimi prompt response is missing its stop reason", nullptr},
        {{{"stopReason", 3}}, "Kimi prompt response is missing its stop reason", 3},
    };
    for (const auto& row : rows) {
        KimiHarness agent;
        agent.open_session();
        agent.reply(6, row.result);
        EXPECT_EQ(agent.wait_failure(), row.failure);
        EXPECT_EQ(agent.output.of_type("kimi.prompt_completed").at(0)["stopReason"], row.stop_reason);
        EXPECT_FALSE(agent.connection->is_failed());
        // The connection outlives the failed turn: it accepts another prompt on the same session,
        // under the next id, 7.
        ASSERT_TRUE(agent.connection->send_prompt(agent.next_turn("run-2")));
        EXPECT_EQ(agent.next_message()["id"], 7);
    }
}

TEST(KimiConversation, InterruptCancelsOnceAndLateMessagesAreIgnored) {
    KimiHarness agent;
    agent.open_session();
    agent.connection->interrupt();
    agent.connection->interrupt();
    // The cancel is a notification and has no id, so no answer to it is awaited. The turn ends
    // only when the prompt itself is answered.
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","method":"session/cancel",
        "params":{"sessionId":"sess-1"}})"));
    // A client method request still gets its refusal while the turn runs.
    agent.send({{"jsonrpc", "2.0"}, {"id", "fs-1"}, {"method", "fs/read_text_file"}, {"params", Json::object()}});
    // The refusal repeats the agent's own id, a string here. As it is the very next message after
    // the cancel, it also shows that the second interrupt wrote nothing.
    EXPECT_EQ(agent.next_message(), Json::parse(R"({"jsonrpc":"2.0","id":"fs-1",
        "error":{"code":-32601,"message":"Client method not supported"}})"));
    agent.reply(6, {{"stopReason", "cancelled"}});
    EXPECT_EQ(agent.wait_failure(), "Kimi prompt ended without completion: cancelled");
    // Once the turn is over nothing is answered or recorded any more.
    agent.send({{"jsonrpc", "2.0"}, {"id", "fs-2"}, {"method", "fs/read_text_file"}, {"params", Json::object()}});
    agent.send(update_message(text_update("late")));
    // Id 99 matches no request that was ever sent.
    agent.send({{"jsonrpc", "2.0"}, {"id", 99}, {"result", Json::object()}});
    agent.connection->interrupt();  // no turn runs: nothing is sent
    agent.close_agent_output();
    // Draining the messages also finishes the reader, so the late lines have been read by the time
    // the output is checked below.
    EXPECT_TRUE(agent.remaining_messages().empty());
    EXPECT_TRUE(agent.output.of_type("kimi.acp.update").empty());
}

TEST(KimiConversation, CloseDuringATurnOnlyCancelsAndLetsTheChildGo) {
    KimiHarness agent;
    agent.open_session();
    agent.connection->close();
    EXPECT_EQ(agent.next_message()["method"], "session/cancel");
    // No session/close is sent while a prompt runs, so there is no answer to wait for and the
    // child may be ended at once.
    EXPECT_TRUE(agent.connection->terminate_after_close());

    // Without an advertised close, an idle close sends nothing at all.
    KimiHarness plain;
    Json init = init_result();
    // The close capability sits inside sessionCapabilities, so erasing that object withdraws it.
    init["agentCapabilities"].erase("sessionCapabilities");
    plain.open_session(session_result(), init);
    plain.reply(6, {{"stopReason", "end_turn"}});
    // The turn has to be over before close is called. Otherwise close would take the path tested
    // above and send a cancel.
    plain.wait_outcome();
    plain.connection->close();
    EXPECT_TRUE(plain.connection->terminate_after_close());
    plain.close_agent_output();
    EXPECT_TRUE(plain.remaining_messages().empty());
}

TEST(KimiConversation, SendPromptAndSteerRefusals) {
    KimiHarness agent(R"({"sessionId":"s-1"})");
    // The turn given to the constructor counts as active from the start, so a second prompt is
    // refused even before initialize has been answered.
    EXPECT_EQ(agent.connection->send_prompt(agent.next_turn("run-2")).error(), "Kimi already has an active prompt");
    EXPECT_EQ(agent.connection->steer("more").error(),
              "Kimi ACP v1 does not support appending input to an active prompt; stop or wait for this turn");
    const Json init = agent.next_message();
    agent.reply(init["id"], init_result());
    agent.next_message();
    agent.reply(2, session_result("s-1"));
    agent.next_message();
    agent.reply(3, Json::object());
    agent.next_message();
    agent.reply(6, {{"stopReason", "end_turn"}});
    agent.wait_outcome();
    // The refusal comes from comparing the requested s-2 with the live s-1. A request that names
    // no session is accepted, as the tests above show.
    EXPECT_EQ(agent.connection->send_prompt(agent.next_turn("run-2", R"({"sessionId":"s-2"})")).error(),
              "Requested Kimi session differs from the live connection");
    agent.close_agent_output();
    // Joining the reader makes sure that the end of the output has been noticed. Without it the
    // check below would race with the reader.
    agent.join_reader();
    EXPECT_TRUE(agent.connection->is_failed());
    EXPECT_EQ(agent.connection->send_prompt(agent.next_turn("run-3")).error(),
              "Kimi connection disconnected; turn was not replayed");
}

TEST(KimiConversation, EachSetupStageHasThirtySeconds) {
    KimiHarness agent;
    const Json init = agent.next_message();
    // Only the harness clock moves, so the test does not really wait. The answer arrives at 29
    // seconds, within the first stage's limit.
    agent.advance_clock(std::chrono::seconds(29));
    agent.reply(init["id"], init_result());
    // The request must have been read before the clock moves on, because writing it starts the new
    // stage's limit.
    agent.next_message();  // session/new restarts the clock
    agent.advance_clock(std::chrono::seconds(30));
    // The clock stands at 59 seconds in total but at exactly 30 for this stage, which is still
    // allowed. One millisecond more ends it.
    EXPECT_TRUE(std::holds_alternative<TurnStillRunning>(agent.connection->poll_outcome()));
    agent.advance_clock(std::chrono::milliseconds(1));
    const auto outcome = agent.connection->poll_outcome();
    ASSERT_TRUE(std::holds_alternative<TurnFailed>(outcome));
    EXPECT_EQ(std::get<TurnFailed>(outcome).message,
              "Kimi ACP initialization timed out; check the executable, login and model configuration");
    EXPECT_TRUE(agent.connection->is_failed());

    // The prompt itself has no deadline.
    KimiHarness prompt;
    prompt.open_session();
    prompt.advance_clock(std::chrono::hours(2));
    EXPECT_TRUE(std::holds_alternative<TurnStillRunning>(prompt.connection->poll_outcome()));
}

}  // namespace
}  // namespace veltrane::testing
