// Kimi permission requests: their checks, what the page sees, the user's
// answers, whole-session approval with its record, and interrupts.
#include <sys/stat.h>

#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/kimi/kimi_harness.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;
namespace {

// Drives a Kimi connection through permission requests written as JSON-RPC messages, and checks
// each from three sides: the answer the agent reads, the lines the page gets, and what
// respond_permission returns. The small builders make requests and expected answers, and ask()
// ties the agent's own request id to the requestId shown to the page. kManual keeps requests
// waiting for the user; without it, or once the session is approved, those with an allow option
// are answered automatically. Opening a session records two lines and leaves the prompt pending as
// request 6, and the line counts and reply(6, ...) calls below depend on both.
Json option(const std::string& id, const std::string& kind, const Json& name = "Label") {
    return {{"optionId", id}, {"name", name}, {"kind", kind}};
}

// The ids differ from the kinds on purpose of comparison: an answer carrying "always" shows that
// the option's id went out, not its kind "allow_always".
Json standard_options() {
    return Json::array({option("once", "allow_once"), option("always", "allow_always"), option("no", "reject_once")});
}

Json tool_call(const std::string& title) { return {{"toolCallId", title}, {"title", title}}; }

// Id, options and session are plain Json so that a test can pass values of the wrong type, such as
// the text "allow" for the options. A null session leaves sessionId out altogether instead of
// sending null.
Json permission_request(const Json& id, const Json& options, const Json& session = "sess-1") {
    Json params{{"toolCall", tool_call("write")}, {"options", options}};
    if (!session.is_null()) params["sessionId"] = session;
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "session/request_permission"}, {"params", params}};
}

// Tests compare the whole message with this one, so an extra or missing field in the connection's
// answer fails them too. The id must keep its JSON type: 11 stays a number and "r-12" stays text.
Json selected(const Json& id, const std::string& option_id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"outcome", {{"outcome", "selected"}, {"optionId", option_id}}}}}};
}

// The doubled braces matter for an object with one member: a single pair of braces around
// "outcome" and "cancelled" would build a two-element array.
Json cancelled(const Json& id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"outcome", {{"outcome", "cancelled"}}}}}};
}

// Sends the request and answers the requestId the page was given.
std::string ask(KimiHarness& agent, const Json& rpc_id, const Json& options = standard_options()) {
    // Counted before sending, so that requests shown earlier cannot satisfy the wait below. This
    // works only for requests that are put to the user; one that is answered automatically adds no
    // such line, and the wait would run out.
    const std::size_t before = agent.output.of_type("runtime.permission_requested").size();
    agent.send(permission_request(rpc_id, options));
    EXPECT_TRUE(eventually([&] { return agent.output.of_type("runtime.permission_requested").size() > before; }));
    const auto requests = agent.output.of_type("runtime.permission_requested");
    return requests.empty() ? "" : requests.back()["requestId"].get<std::string>();
}

// Each row gets its own harness, because a refused request ends the whole connection and not just
// that request. The rows pair limits with their nearest accepted value: 33 options against 32, and
// a label of 4097 bytes against 4096.
TEST(KimiPermissions, InvalidRequestsEndTheConnection) {
    Json many = Json::array();
    for (int i = 0; i < 33; ++i) many.push_back(option("o" + std::to_string(i), "allow_once"));
    // The range stops one short of the end, which copies the first 32 of the 33 options.
    const Json thirty_two(many.begin(), many.end() - 1);
    struct Row {
        std::string name;
        Json request;
        std::string failure;  // empty: accepted
    };
    // Starts from a valid request and removes one key, so the missing key is the only possible
    // reason for the failure.
    const auto params_without = [](const std::string& key) {
        Json request = permission_request(1, standard_options());
        request["params"].erase(key);
        return request;
    };
    Json no_id = permission_request(1, standard_options());
    no_id.erase("id");
    // The expected texts tell the checks apart. A missing or non-list "options" is reported as
    // missing, while an empty list and an option id that is not text are both invalid options. Two
    // options sharing an id are accepted.
    const std::vector<Row> rows = {
        {"no id", no_id, "Invalid Kimi permission request"},
        {"another session", permission_request(1, standard_options(), "sess-2"), "Invalid Kimi permission request"},
        {"no session", permission_request(1, standard_options(), nullptr), "Invalid Kimi permission request"},
        {"no options", params_without("options"), "Kimi permission options missing"},
        {"options not a list", permission_request(1, "allow"), "Kimi permission options missing"},
        {"33 options", permission_request(1, many), "Kimi permission options exceed limit"},
        {"32 options", permission_request(1, thirty_two), ""},
        {"empty label", permission_request(1, Json::array({option("a", "allow_once", "")})),
         "Kimi permission option has no readable label"},
        {"label over 4096 bytes", permission_request(1, Json::array({option("a", "allow_once", std::string(4097, 'n'))})),
         "Kimi permission option has no readable label"},
        {"label of 4096 bytes", permission_request(1, Json::array({option("a", "allow_once", std::string(4096, 'n'))})),
         ""},
        {"label not text", permission_request(1, Json::array({option("a", "allow_once", 7)})),
         "Kimi permission option has no readable label"},
        {"no options at all", permission_request(1, Json::array()), "Invalid Kimi permission options"},
        {"option id not text", permission_request(1, Json::array({{{"optionId", 1}, {"name", "n"}}})),
         "Invalid Kimi permission options"},
        {"shared option ids", permission_request(1, Json::array({option("a", "allow_once"), option("a", "reject_once")})),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KimiHarness agent(kManual);
        agent.open_session();
        agent.send(row.request);
        if (row.failure.empty()) {
            // Opening the session recorded two lines, so the third is the one for this request.
            EXPECT_EQ(agent.output.wait_for_lines(3).back()["type"], "runtime.permission_requested");
            EXPECT_FALSE(agent.connection->is_failed());
        } else {
            EXPECT_EQ(agent.wait_failure(), row.failure);
            EXPECT_TRUE(agent.connection->is_failed());
        }
    }
}

TEST(KimiPermissions, AtMostSixteenArePendingAndIdsMustDiffer) {
    KimiHarness agent(kManual);
    agent.open_session();
    // None of these is answered, so ids 0 to 15 all stay pending. Sixteen is still within the
    // limit; the request with id 16 below is the seventeenth and ends the connection.
    for (int i = 0; i < 16; ++i) ask(agent, i);
    EXPECT_FALSE(agent.connection->is_failed());
    agent.send(permission_request(16, standard_options()));
    EXPECT_EQ(agent.wait_failure(), "Too many pending Kimi approval requests");

    // A fresh connection is needed, since the first one has failed. The first "same" is left
    // unanswered, so the second arrives while its id is still in use.
    KimiHarness duplicate(kManual);
    duplicate.open_session();
    ask(duplicate, "same");
    duplicate.send(permission_request("same", standard_options()));
    EXPECT_EQ(duplicate.wait_failure(), "Duplicate Kimi permission request ID");
}

TEST(KimiPermissions, TheUsersAnswersReachTheAgentAndThePage) {
    KimiHarness agent(kManual);
    agent.open_session();
    // The two requests use different option ids and different id types, a number and a text, so an
    // answer sent to the wrong request or with a converted id would show.
    const std::string first = ask(agent, 11, Json::array({option("yes", "allow_once"), option("no", "reject_once")}));
    const std::string second = ask(agent, "r-12", Json::array({option("ok", "allow_once")}));
    EXPECT_EQ(agent.output.of_type("runtime.permission_requested")[0],
              (Json{{"type", "runtime.permission_requested"},
                    {"requestId", first},
                    {"toolCall", tool_call("write")},
                    {"options", Json::array({option("yes", "allow_once"), option("no", "reject_once")})}}));
    // The page is given an id made by our side: 36 characters, not the agent's own 11.
    EXPECT_EQ(first.size(), 36u);

    // "ok" belongs to the second request only. The refusal leaves the first one pending, as the
    // next successful answer to it proves, and sends nothing, since the next message read is that
    // answer.
    EXPECT_EQ(agent.connection->respond_permission(first, "ok").error(),
              "Permission option does not belong to this request");
    EXPECT_EQ(agent.connection->respond_permission("unknown", "yes").error(),
              "This permission request has expired or was already answered");
    ASSERT_TRUE(agent.connection->respond_permission(first, "no"));
    EXPECT_EQ(agent.next_message(), selected(11, "no"));
    EXPECT_EQ(agent.connection->respond_permission(first, "no").error(),
              "This permission request has expired or was already answered");
    // No option means that the user dismissed the request: the agent gets the outcome "cancelled",
    // and the page's line has a null optionId.
    ASSERT_TRUE(agent.connection->respond_permission(second, std::nullopt));
    EXPECT_EQ(agent.next_message(), cancelled("r-12"));
    EXPECT_EQ(agent.output.of_type("runtime.permission_resolved"), Json::parse(R"([
        {"optionId":"no","requestId":")" + first + R"(","sessionApproved":false,"type":"runtime.permission_resolved"},
        {"optionId":null,"requestId":")" + second + R"(","sessionApproved":false,"type":"runtime.permission_resolved"}])"));

    // Ends the turn by answering the prompt. The same used-up requestId then gets a different
    // error, because an inactive run is reported before the request is looked up.
    agent.reply(6, {{"stopReason", "end_turn"}});
    agent.wait_outcome();
    EXPECT_EQ(agent.connection->respond_permission(first, "no").error(), "This Kimi run is no longer active");
}

// Three requests are pending when the session is approved, one for each case: "once" can be
// allowed automatically, "reject_only" cannot, and "always" is the one the user answers.
TEST(KimiPermissions, AllowAlwaysApprovesTheSessionAndIsRecordedFirst) {
    KimiHarness agent(kManual);
    agent.open_session();
    const std::string once = ask(agent, 1, Json::array({option("y", "allow_once"), option("n", "reject_once")}));
    const std::string reject_only = ask(agent, 2, Json::array({option("n", "reject_once")}));
    const std::string always = ask(agent, 3);

    // The record cannot be written: nothing reaches the agent and the request stays.
    const auto permissions = agent.data_dir() / "permissions";
    // A plain file where the directory should be makes creating the record's folders fail. It has
    // to be removed again before the second try, which then succeeds on the same requestId.
    veltrane::testing::write_file(permissions, "in the way");
    EXPECT_EQ(agent.connection->respond_permission(always, "always").error(),
              "Cannot create data directory: Not a directory (os error 20)");
    std::filesystem::remove(permissions);

    ASSERT_TRUE(agent.connection->respond_permission(always, "always"));
    // The user's own answer goes out first, then the other pending request that can be allowed.
    // That one offers no allow_always option, so its allow_once option "y" is chosen.
    EXPECT_EQ(agent.next_message(), selected(3, "always"));  // the failed try sent nothing
    EXPECT_EQ(agent.next_message(), selected(1, "y"));
    const auto record = permissions / "task-1" / "member-1" / "sess-1.json";
    EXPECT_EQ(kimi_session_approved_by_record(agent.data_dir(), agent.request, "sess-1"), true);
    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write
    // the record, and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto resolved = agent.output.of_type("runtime.permission_resolved");
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0], Json::parse(R"({"optionId":"always","requestId":")" + always +
                                       R"(","sessionApproved":true,"type":"runtime.permission_resolved"})"));
    // An automatic answer to a request the page already knows carries "automatic" in place of
    // "sessionApproved". It has no toolCall, which the page received with the request.
    EXPECT_EQ(resolved[1], Json::parse(R"({"automatic":true,"optionId":"y","requestId":")" + once +
                                       R"(","type":"runtime.permission_resolved"})"));

    // The request without an allow option still waits for the user; new
    // requests are answered at once, with the tool call on the line.
    ASSERT_TRUE(agent.connection->respond_permission(reject_only, "n"));
    EXPECT_EQ(agent.next_message(), selected(2, "n"));
    // The allow_once option comes first in the list, yet "a" is expected: allow_always is
    // preferred whatever the order.
    agent.send(permission_request(4, Json::array({option("y", "allow_once"), option("a", "allow_always")})));
    EXPECT_EQ(agent.next_message(), selected(4, "a"));
    // Nine lines: two from opening, three requests, the user's "always", the automatic "y", the
    // user's "n", and this automatic answer. The count of requests stays at three, as the page is
    // never asked about the last one.
    const auto automatic = agent.output.wait_for_lines(9).back();
    EXPECT_EQ(automatic["automatic"], true);
    EXPECT_EQ(automatic["toolCall"], tool_call("write"));
    EXPECT_EQ(agent.output.of_type("runtime.permission_requested").size(), 3u);
}

TEST(KimiPermissions, AutomaticApprovalWithoutAProfile) {
    KimiHarness agent;
    agent.open_session();
    agent.send(permission_request(9, Json::array({option("y", "allow_once"), option("x", "allow_always")})));
    EXPECT_EQ(agent.next_message(), selected(9, "x"));
    // A request with only reject options waits for the user even then.
    agent.send(permission_request(10, Json::array({option("n", "reject_once")})));
    // The fourth line follows two from opening and one for the automatic answer to request 9.
    EXPECT_EQ(agent.output.wait_for_lines(4).back()["type"], "runtime.permission_requested");
    EXPECT_EQ(agent.output.of_type("runtime.permission_requested").size(), 1u);
    EXPECT_EQ(agent.output.of_type("runtime.permission_resolved").at(0)["optionId"], "x");
}

TEST(KimiPermissions, InterruptWithdrawsPendingRequestsWithoutLines) {
    KimiHarness agent(kManual);
    agent.open_session();
    const std::string first = ask(agent, 1);
    ask(agent, 2);
    // Withdraws the requests in the order they arrived and only then sends session/cancel, so the
    // agent has an answer to each before it is told to stop. The run counts as inactive from here
    // on, although the agent has not yet ended the prompt.
    agent.connection->interrupt();
    EXPECT_EQ(agent.next_message(), cancelled(1));
    EXPECT_EQ(agent.next_message(), cancelled(2));
    EXPECT_EQ(agent.next_message()["method"], "session/cancel");
    EXPECT_EQ(agent.connection->respond_permission(first, "once").error(), "This Kimi run is no longer active");
    // A second interrupt must send nothing more; the empty remaining_messages() at the end
    // confirms it.
    agent.connection->interrupt();
    agent.reply(6, {{"stopReason", "cancelled"}});
    agent.wait_outcome();
    EXPECT_TRUE(agent.output.of_type("runtime.permission_resolved").empty());
    // Has to come last, because it ends the agent's output and with it the conversation.
    EXPECT_TRUE(agent.remaining_messages().empty());
}

// The mode that the connection sets after loading the session shows whether it accepted the
// record: "yolo" if so, otherwise "default", where the user is asked again.
TEST(KimiPermissions, AResumedSessionIsApprovedOnlyByAMatchingRecord) {
    const std::string resume = R"({"sessionId":"old-1","runtime":{"permissions":{"kimi":{"mode":"manual"}}}})";
    struct Row {
        std::string name;
        std::string record_patch;  // the request the record was written for; empty: no record
        std::string mode;
    };
    const Row rows[] = {
        {"matching record", resume, "yolo"},
        {"record with other arguments",
         R"({"sessionId":"old-1","runtime":{"args":["--x"],"permissions":{"kimi":{"mode":"manual"}}}})", "default"},
        {"other directories", R"({"sessionId":"old-1","additionalDirectories":["/elsewhere"]})", "default"},
        {"no record", "", "default"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KimiHarness agent(resume);
        if (!row.record_patch.empty()) {
            // Written before initialize is answered, so the record is in place when the connection
            // picks the mode. It always names session "old-1"; only the request it was written for
            // varies.
            ASSERT_TRUE(kimi_write_approval_record(agent.data_dir(), kimi_request(row.record_patch), "old-1"));
        }
        agent.reply(agent.next_message()["id"], init_result());
        agent.next_message();
        agent.reply(2, session_result("old-1"));
        EXPECT_EQ(agent.next_message()["params"]["modeId"], row.mode);
    }

    // A session that cannot be located fails a manual opening; auto never looks.
    KimiHarness manual(kManual);
    manual.reply(manual.next_message()["id"], init_result());
    manual.reply(manual.next_message()["id"], session_result("bad.id"));
    EXPECT_EQ(manual.wait_failure(), "Invalid task, run or member identifier");
    KimiHarness automatic;
    automatic.reply(automatic.next_message()["id"], init_result());
    automatic.reply(automatic.next_message()["id"], session_result("bad.id"));
    EXPECT_EQ(automatic.next_message()["params"]["modeId"], "yolo");
}

}  // namespace
}  // namespace veltrane::testing
