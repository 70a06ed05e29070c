// Every way a Kimi agent can break the protocol during setup or a turn:
// each ends the connection with its own message as the turn's outcome.
#include <functional>

#include "runtime/kimi/kimi_harness.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;
namespace {

// Builds an answer under a key the caller picks, such as "error". The harness's own reply can only
// produce a "result".
Json response(const Json& id, const Json& body_key, const Json& body) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {body_key.get<std::string>(), body}};
}

// Works on its own copy of the value. A key that does not exist yet is created, so
// "/configOptions" can be added to a session result that has none.
Json with(Json value, const std::string& pointer, const Json& replacement) {
    value[Json::json_pointer(pointer)] = replacement;
    return value;
}

// The key is erased from its parent object, since a JSON pointer can only reach a value and not
// remove it. For "/sessionId" the parent pointer is empty and stands for the whole document.
Json without(Json value, const std::string& pointer) {
    const Json::json_pointer path(pointer);
    value[path.parent_pointer()].erase(path.back());
    return value;
}

// The model option must stay first, because some rows below pick it out as element 0. The effort
// values are a flat list here, not a group.
Json config_options(const Json& model_value, const Json& effort_value, const Json& thought_id = "thinking") {
    return Json::array({
        {{"id", "model"}, {"category", "model"}, {"type", "select"}, {"currentValue", model_value},
         {"options", Json::array({{{"value", "kimi-k2"}}})}},
        {{"id", thought_id}, {"category", "thought_level"}, {"type", "select"}, {"currentValue", effort_value},
         {"options", Json::array({{{"value", "off"}}, {{"value", "high"}}})}},
    });
}

// One way to break the protocol. request_patch changes the start request, script plays the agent
// from the point its table has reached, and failure is the exact text the turn must end with.
struct FailureRow {
    std::string name;
    std::string request_patch;
    std::function<void(KimiHarness&)> script;
    std::string failure;
};

// Answers initialize and the session; answers the set_mode request.
Json through_mode(KimiHarness& agent, const Json& session = session_result()) {
    // Each reply takes its id from the message just read, so this must run before anything else is
    // read. The set_mode request is handed back unanswered, and a caller that wants to go on
    // replies to id 3 itself.
    agent.reply(agent.next_message()["id"], init_result());
    agent.reply(agent.next_message()["id"], session);
    return agent.next_message();
}

const std::string kEffort = R"({"model":"kimi-k2","reasoningEffort":"high"})";

TEST(KimiFailures, SetupAndResponseViolationsEndTheConnection) {
    const std::string requires_cli =
        "Kimi adapter requires Kimi Code CLI (ACP version 1); legacy Python kimi-cli is not supported";
    // The agent's error text is cut in the failure: of these 700 characters only 600 are quoted.
    const std::string long_message(700, 'e');
    // The scripts start when initialize has been read and id 1 is open. Only the integer 1 passes
    // as protocol version, so 1.0 and "1" are refused. An error code that does not fit a signed
    // 64-bit number is reported as 0, and a message that is not text is replaced by a fixed one.
    // The line over the limit has 4194304 blanks, the digit and the newline, 4194306 bytes in
    // total.
    const std::vector<FailureRow> rows = {
        {"protocol version 1.0", "{}", [](KimiHarness& a) { a.reply(1, with(init_result(), "/protocolVersion", 1.0)); },
         requires_cli},
        {"protocol version \"1\"", "{}", [](KimiHarness& a) { a.reply(1, with(init_result(), "/protocolVersion", "1")); },
         requires_cli},
        {"another agent", "{}", [](KimiHarness& a) { a.reply(1, with(init_result(), "/agentInfo/name", "kimi-cli")); },
         requires_cli},
        {"resume without loadSession", R"({"sessionId":"s-1"})",
         [](KimiHarness& a) { a.reply(1, with(init_result(), "/agentCapabilities/loadSession", false)); },
         "This Kimi version does not support resuming sessions. The run was stopped without creating an empty "
         "session."},
        {"new session without id", "{}",
         [](KimiHarness& a) {
             // The second answer is written without waiting for the session request. The pipe
             // keeps the order, so the reader meets it only after the answer to initialize.
             a.reply(1, init_result());
             a.reply(2, without(session_result(), "/sessionId"));
         },
         "Kimi ACP session ID missing"},
        {"new session with an empty id", "{}",
         [](KimiHarness& a) {
             a.reply(1, init_result());
             // An id that is present but empty is treated like a missing one.
             a.reply(2, session_result(""));
         },
         "Kimi ACP session ID missing"},
        {"loaded another session", R"({"sessionId":"s-1"})",
         [](KimiHarness& a) {
             a.reply(1, init_result());
             a.next_message();
             // The run asked for s-1, and going on would put its prompt into a different
             // conversation.
             a.reply(2, session_result("s-2"));
         },
         "The session returned by Kimi does not match the requested session. No instruction was sent."},
        {"no modes", "{}",
         [](KimiHarness& a) {
             a.reply(1, init_result());
             a.reply(2, without(session_result(), "/modes"));
         },
         "Kimi did not advertise approval modes"},
        {"manual mode without default", kManual,
         [](KimiHarness& a) {
             a.reply(1, init_result());
             // Only "yolo" is offered, and it is not accepted in place of the mode that manual
             // approval needs.
             a.reply(2, with(session_result(), "/modes/availableModes", Json::parse(R"([{"id":"yolo"}])")));
         },
         "Kimi does not advertise a supported approval mode; execution stopped"},
        {"error response", "{}",
         [&](KimiHarness& a) { a.send(response(1, "error", {{"code", -32000}, {"message", long_message}})); },
         "Kimi ACP error -32000: " + std::string(600, 'e') +
             ". Complete Kimi login and model configuration in the terminal, then try again."},
        {"error without code or text", "{}",
         [](KimiHarness& a) { a.send(response(1, "error", {{"code", 18446744073709551615ull}, {"message", 5}})); },
         "Kimi ACP error 0: ACP request failed. Complete Kimi login and model configuration in the terminal, then try "
         "again."},
        {"negative id", "{}", [](KimiHarness& a) { a.reply(-1, init_result()); }, "Kimi ACP response has no request ID"},
        {"text id", "{}", [](KimiHarness& a) { a.reply("1", init_result()); }, "Kimi ACP response has no request ID"},
        {"not an object", "{}", [](KimiHarness& a) { a.send_raw("[1]\n"); }, "Kimi ACP response has no request ID"},
        {"another id", "{}", [](KimiHarness& a) { a.reply(2, init_result()); },
         "Kimi ACP response did not match the active request"},
        {"no result", "{}", [](KimiHarness& a) { a.send({{"jsonrpc", "2.0"}, {"id", 1}}); },
         "Kimi ACP response has no result"},
        {"empty line", "{}", [](KimiHarness& a) { a.send_raw("\n"); },
         "Kimi emitted invalid ACP JSON; requires Kimi Code CLI with ACP protocol version 1"},
        {"broken JSON", "{}", [](KimiHarness& a) { a.send_raw("{\"id\":\n"); },
         "Kimi emitted invalid ACP JSON; requires Kimi Code CLI with ACP protocol version 1"},
        {"end of output", "{}", [](KimiHarness& a) { a.close_agent_output(); },
         "Kimi ACP disconnected before completing the prompt"},
        {"a line over 4 MiB", "{}", [](KimiHarness& a) { a.send_raw(std::string(4 * 1024 * 1024, ' ') + "1\n"); },
         "Kimi ACP frame exceeds the 4 MiB limit"},
        {"interrupted during setup", "{}",
         [](KimiHarness& a) {
             // No prompt exists yet that could be cancelled, so this interrupt ends the whole
             // connection. A prompt that ends as cancelled fails only its turn.
             a.connection->interrupt();
             a.reply(1, init_result());
         },
         "Kimi prompt interrupted before submission"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KimiHarness agent(row.request_patch);
        // Reading the first request here gives every script the same starting point, with
        // initialize sent and unanswered.
        EXPECT_EQ(agent.next_message()["method"], "initialize");
        row.script(agent);
        EXPECT_EQ(agent.wait_failure(), row.failure);
        // Failures during setup are final for the connection, unlike a turn that ends with an
        // unwanted stop reason.
        EXPECT_TRUE(agent.connection->is_failed());
        agent.join_reader();
    }
}

TEST(KimiFailures, ResumingWithoutLoadSessionSendsNoSessionRequest) {
    KimiHarness agent(R"({"sessionId":"s-1"})");
    agent.reply(agent.next_message()["id"], with(init_result(), "/agentCapabilities/loadSession", false));
    agent.wait_failure();
    // The messages are read up to the end of the agent's input, so a session/new or session/load
    // written late would show up too. The table above checks only the failure text.
    EXPECT_TRUE(agent.remaining_messages().empty());
}

TEST(KimiFailures, ModelAndEffortMustBeConfirmed) {
    // These scripts start later than those above: set_mode has been answered and the model
    // request, id 4, has been read.
    const std::vector<FailureRow> rows = {
        {"no configuration options", kEffort,
         [](KimiHarness& a) { a.reply(4, Json::object()); },
         "Kimi did not return model configuration capabilities. Reasoning effort could not be confirmed, and the run "
         "was stopped."},
        {"two model options", kEffort,
         [](KimiHarness& a) {
             Json options = config_options("kimi-k2", "off");
             // The second model option is an exact copy of the first. Even so it is refused,
             // because it must be clear which entry states the current model.
             options.push_back(options[0]);
             a.reply(4, {{"configOptions", options}});
         },
         "Kimi returned invalid or duplicate model configuration options. The run was stopped."},
        {"model not confirmed", kEffort,
         [](KimiHarness& a) { a.reply(4, {{"configOptions", config_options("kimi-other", "off")}}); },
         "Kimi did not confirm the selected model. Reasoning effort could not be set, and the run was stopped."},
        {"effort not offered", R"({"model":"kimi-k2","reasoningEffort":"ultra"})",
         [](KimiHarness& a) { a.reply(4, {{"configOptions", config_options("kimi-k2", "off")}}); },
         "The current Kimi model kimi-k2 does not support reasoning effort ultra. Detect models again or inherit "
         "runtime settings."},
        {"no thought option", kEffort,
         [](KimiHarness& a) {
             // Element 0 is the model option, so the answer confirms the model but offers no
             // effort to set.
             a.reply(4, {{"configOptions", Json::array({config_options("kimi-k2", "off")[0]})}});
         },
         "The current Kimi model does not provide reasoning effort options. The run was stopped."},
        {"thought option id of 129 bytes", kEffort,
         [](KimiHarness& a) {
             // The option's id would become the configId of the next request, so it is checked
             // before that request is written. 129 bytes is too long.
             a.reply(4, {{"configOptions", config_options("kimi-k2", "off", std::string(129, 't'))}});
         },
         "The Kimi reasoning effort option is missing a valid ID. The run was stopped."},
        {"effort not taken", kEffort,
         [](KimiHarness& a) {
             a.reply(4, {{"configOptions", config_options("kimi-k2", "off")}});
             // Takes the effort request, id 5, off the pipe before it is answered. The answer then
             // repeats "off", so the request was accepted but had no effect.
             a.next_message();
             a.reply(5, {{"configOptions", config_options("kimi-k2", "off")}});
         },
         "Kimi did not confirm that reasoning effort high took effect. The run was stopped without sending the "
         "prompt."},
        {"model changed by the effort", kEffort,
         [](KimiHarness& a) {
             a.reply(4, {{"configOptions", config_options("kimi-k2", "off")}});
             a.next_message();
             // The effort did become "high", but the model changed along with it. The second
             // answer is checked for both values, which is why this fails with the same text as
             // the row before.
             a.reply(5, {{"configOptions", config_options("kimi-other", "high")}});
         },
         "Kimi did not confirm that reasoning effort high took effect. The run was stopped without sending the "
         "prompt."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KimiHarness agent(row.request_patch);
        through_mode(agent);
        agent.reply(3, Json::object());
        // The model is set before the effort, since the efforts on offer are read from the answer
        // to the model request.
        EXPECT_EQ(agent.next_message()["params"]["configId"], "model");
        row.script(agent);
        EXPECT_EQ(agent.wait_failure(), row.failure);
        EXPECT_TRUE(agent.connection->is_failed());
    }

    // An effort without a model: the session's own options must name the current model.
    KimiHarness no_model(R"({"reasoningEffort":"high"})");
    // With no model requested there is no request 4 whose answer could list the options, so they
    // are taken from the session result. The failure follows the set_mode answer directly.
    through_mode(no_model, with(session_result(), "/configOptions", config_options("", "off")));
    no_model.reply(3, Json::object());
    EXPECT_EQ(no_model.wait_failure(),
              "Kimi did not confirm the current model. Reasoning effort could not be set, and the run was stopped.");
}

TEST(KimiFailures, WithoutAnEffortTheOptionsAreNotExamined) {
    struct Row {
        std::string name;
        std::string patch;
        Json model_reply;
    };
    // These options name another model and list it twice. With an effort requested, either defect
    // would stop the run.
    Json duplicate = config_options("kimi-other", "off");
    duplicate.push_back(duplicate[0]);
    const Row rows[] = {
        {"inherit", R"({"model":"kimi-k2","reasoningEffort":"inherit"})", {{"configOptions", duplicate}}},
        {"absent", R"({"model":"kimi-k2"})", Json::object()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KimiHarness agent(row.patch);
        through_mode(agent);
        agent.reply(3, Json::object());
        EXPECT_EQ(agent.next_message()["id"], 4);
        agent.reply(4, row.model_reply);
        // The prompt follows the model answer directly, so "inherit" counts as no effort and
        // request 5 is left out. An answer with no options at all is enough as well.
        EXPECT_EQ(agent.next_message()["method"], "session/prompt");
    }
}

TEST(KimiFailures, AutoModeFallsBackToDefaultWithoutYolo) {
    KimiHarness agent;
    // Only "default" is on offer. An automatic run prefers "yolo", as the fresh handshake shows,
    // but takes this mode instead of failing.
    const Json mode =
        through_mode(agent, with(session_result(), "/modes/availableModes", Json::parse(R"([{"id":"default"}])")));
    EXPECT_EQ(mode["params"]["modeId"], "default");
    EXPECT_FALSE(agent.connection->is_failed());
}

TEST(KimiFailures, ALineOfExactlyFourMebibytesIsRead) {
    KimiHarness agent;
    agent.open_session();
    // The update names a foreign session, so nothing is recorded and only the reading of the line
    // is tested.
    const std::string head = R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"elsewhere","pad":")";
    const std::string tail = "\"}}\n";
    // The newline in the tail counts towards the limit. The head has 84 bytes and the tail 4,
    // which leaves 4194216 for the padding and gives 4194304 in total.
    agent.send_raw(head + std::string(4 * 1024 * 1024 - head.size() - tail.size(), 'x') + tail);
    // The turn can complete only if the long line before this answer did not end the connection.
    agent.reply(6, {{"stopReason", "end_turn"}});
    EXPECT_TRUE(std::holds_alternative<TurnCompleted>(agent.wait_outcome()));
}

}  // namespace
}  // namespace veltrane::testing
