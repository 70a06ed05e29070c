// Approval requests and added input (turn/steer) of a Codex connection,
// against the scripted fake app server.
#include <gtest/gtest.h>

#include <future>

#include "runtime/codex/codex_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
namespace {

using core::Json;
using ::veltrane::testing::TempDir;

// A text that does not parse records a test failure and yields an empty object, so the calling
// test runs on to its own checks instead of reading a missing value.
Json json_of(const std::string& text) {
    auto parsed = core::parse_json(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Json::object());
}

// A running turn that, once started, sends the given messages and then waits.
Json turn_sending(const std::string& messages) {
    // `messages` is a comma-separated list of JSON objects without a leading comma. The comma is
    // added only when there is something to append, since a trailing one would break the array.
    // The fake fills in $id, $thread and $turn, which is why tests expect values such as thr-1 and
    // turn-1.
    return json_of(R"({"on":{"turn/start":[{"id":"$id","result":{"turn":{"id":"$turn"}}},)"
                  R"({"method":"turn/started","params":{"threadId":"$thread","turn":{"id":"$turn"}}})" +
                  (messages.empty() ? "" : "," + messages) + "]}}");
}

// Waits until the page has seen the turn start: its id is known from then on.
bool turn_started(CodexPeer& peer) {
    return eventually([&] { return !peer.lines_of(0, "turn/started").empty(); });
}

// `id` is pasted in as raw JSON, so the caller picks its type: "\"a-1\"" makes a string id, "7" a
// number. `extra` lands inside params after turnId and therefore has to start with a comma.
std::string approval(const std::string& id, const std::string& method, const std::string& extra = "") {
    return R"({"id":)" + id + R"(,"method":")" + method + R"(","params":{"threadId":"$thread","turnId":"$turn")" +
           extra + "}}";
}

const std::string kCommandApproval = "item/commandExecution/requestApproval";
const std::string kPermissionsApproval = "item/permissions/requestApproval";

class CodexApprovalTest : public ::testing::Test {
protected:
    // The request ids of the permission lines the page received.
    static std::vector<std::string> request_ids(CodexPeer& peer, std::size_t count) {
        // ASSERT macros need a void function, so a timeout here is only recorded and the list may
        // come back short. Callers assert its size before they index into it.
        EXPECT_TRUE(eventually([&] { return peer.lines_of(0, "runtime.permission_requested").size() >= count; }));
        std::vector<std::string> ids;
        for (const auto& line : peer.lines_of(0, "runtime.permission_requested")) ids.push_back(line["requestId"]);
        return ids;
    }
    // Compares whole messages, so an extra or missing field counts as not received. It polls
    // because the answer has to travel to the fake first.
    static bool peer_received(CodexPeer& peer, const Json& message) {
        return eventually([&] {
            const auto sent = peer.sent();
            return std::find(sent.begin(), sent.end(), message) != sent.end();
        });
    }

    TempDir work_;
};

TEST_F(CodexApprovalTest, ApprovalReachesThePageAndItsAnswerTheAppServer) {
    // The two approvals differ on purpose: a string id with a command and a reason, then a numeric
    // id with a reason only. The page's title is the command when there is one ("ls -la") and
    // otherwise the reason ("why").
    CodexPeer peer(codex_request(work_.path()),
                   turn_sending(approval("\"a-1\"", kCommandApproval, R"(,"command":"ls -la","reason":"look")") + "," +
                                approval("7", kCommandApproval, R"(,"reason":"why")")));
    const auto ids = request_ids(peer, 2);
    ASSERT_EQ(ids.size(), 2u);
    const auto first = peer.lines_of(0, "runtime.permission_requested")[0];
    EXPECT_EQ(first, json_of(R"({"type":"runtime.permission_requested","requestId":")" + ids[0] + R"(",
        "toolCall":{"title":"ls -la","kind":"item/commandExecution/requestApproval",
                    "rawInput":{"threadId":"thr-1","turnId":"turn-1","command":"ls -la","reason":"look"}},
        "options":[{"optionId":"accept","name":"Allow this time","kind":"allow_once"},
                   {"optionId":"decline","name":"Deny","kind":"reject_once"}]})"));
    EXPECT_EQ(peer.lines_of(0, "runtime.permission_requested")[1]["toolCall"]["title"], "why");
    // The page gets a 36-character id of the connection's own, not the app server's "a-1". Answers
    // are given by this id and translated back on the way out.
    EXPECT_EQ(ids[0].size(), 36u);

    // "allow_once" is the kind of an option, not its optionId, so it is refused. The refusal
    // leaves the request pending, which the accept that follows depends on.
    EXPECT_EQ(peer.connection().respond_permission(ids[0], "allow_once").error(),
              "Permission option does not belong to this request");
    ASSERT_TRUE(peer.connection().respond_permission(ids[0], "accept"));
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":"a-1","result":{"decision":"accept"}})")));
    // The first valid answer uses up the request, so repeating the same one is an error.
    EXPECT_EQ(peer.connection().respond_permission(ids[0], "accept").error(),
              "Codex approval expired or already answered");

    // Answering without an option counts as a refusal: the app server gets "decline" and the
    // page's resolution line carries a null optionId. The id goes back as the number 7, in the
    // type it arrived in.
    ASSERT_TRUE(peer.connection().respond_permission(ids[1], std::nullopt));
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":7,"result":{"decision":"decline"}})")));

    const auto resolved = peer.lines_of(0, "runtime.permission_resolved");
    // Four answers were tried but only two were taken. Refused answers leave no resolution line.
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(resolved[0], json_of(R"({"type":"runtime.permission_resolved","requestId":")" + ids[0] + R"(","optionId":"accept"})"));
    EXPECT_EQ(resolved[1]["optionId"], nullptr);
}

TEST_F(CodexApprovalTest, PermissionsRequestsCarryTheirProfile) {
    // Request 1 names no permissions, while 2 and 3 ask for network access. Accepting has to hand
    // back the requested profile, so request 1 can only be declined.
    CodexPeer peer(codex_request(work_.path()),
                   turn_sending(approval("1", kPermissionsApproval) + "," +
                                approval("2", kPermissionsApproval, R"(,"permissions":{"network":true})") + "," +
                                approval("3", kPermissionsApproval, R"(,"permissions":{"network":true})")));
    const auto ids = request_ids(peer, 3);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(peer.connection().respond_permission(ids[0], "accept").error(),
              "Codex permission request did not contain a valid permission profile");
    ASSERT_TRUE(peer.connection().respond_permission(ids[0], "decline"));  // still pending after the refusal
    ASSERT_TRUE(peer.connection().respond_permission(ids[1], "accept"));
    ASSERT_TRUE(peer.connection().respond_permission(ids[2], "decline"));
    // These answers carry a permission set and a scope instead of a decision. A decline is an
    // empty set, so requests 1 and 3 get the same result, and only the accepted request 2 gets its
    // network permission back.
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":1,"result":{"permissions":{},"scope":"turn"}})")));
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":2,"result":{"permissions":{"network":true},"scope":"turn"}})")));
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":3,"result":{"permissions":{},"scope":"turn"}})")));
}

TEST_F(CodexApprovalTest, SeventeenthPendingApprovalFailsTheConnection) {
    std::string approvals;
    // Ids 1 to 17 arrive in one burst with none answered, so all of them count as pending
    // together.
    for (int id = 1; id <= 17; ++id) approvals += (id > 1 ? "," : "") + approval(std::to_string(id), kCommandApproval);
    CodexPeer peer(codex_request(work_.path()), turn_sending(approvals));
    EXPECT_EQ(describe(peer.wait_outcome()), "Too many pending Codex approvals");
    // The first 16 reach the page. The 17th is over the limit, so it gets no line of its own and
    // fails the connection instead.
    EXPECT_EQ(peer.lines_of(0, "runtime.permission_requested").size(), 16u);
    EXPECT_TRUE(peer.connection().is_failed());
}

TEST_F(CodexApprovalTest, UnshowableApprovalsAreDeclinedAndFailTheConnection) {
    struct Case {
        std::string name;
        std::string patch;
        std::string request;
    };
    // An approval must belong to the current thread and turn, and the run must allow asking at
    // all. Each case breaks exactly one of these, and all three have to end the same way.
    const std::vector<Case> cases = {
        {"restricted run", R"({"codexStreaming":true,"runtime":{"permissions":{"codex":{"sandbox":"read-only"}}}})",
         approval("9", kCommandApproval)},
        {"other thread", "{}", R"({"id":9,"method":")" + kCommandApproval + R"(","params":{"threadId":"x","turnId":"$turn"}})"},
        {"other turn", "{}", R"({"id":9,"method":")" + kCommandApproval + R"(","params":{"threadId":"$thread","turnId":"x"}})"},
    };
    for (const auto& c : cases) {
        Json fake = turn_sending(c.request);
        // The fake's thread data has to agree with the read-only sandbox that this case's patch
        // asks for. The policy "never" means that no approval is expected in such a run.
        if (c.name == "restricted run") {
            fake["thread"] = json_of(R"({"thread":{"id":"thr-1"},"approvalPolicy":"never",
                "sandbox":{"type":"readOnly","networkAccess":false}})");
        }
        // Each case ends with a failed connection, so each one starts its own peer.
        CodexPeer peer(codex_request(work_.path(), c.patch), fake);
        EXPECT_EQ(describe(peer.wait_outcome()),
                  "Codex requested an unavailable client capability: item/commandExecution/requestApproval")
            << c.name;
        // The app server still gets its decline although the connection fails, so its request does
        // not stay unanswered.
        EXPECT_TRUE(peer_received(peer, json_of(R"({"id":9,"result":{"decision":"decline"}})"))) << c.name;
        EXPECT_EQ(peer.lines_of(0, "codex.app_server.request_rejected").size(), 1u) << c.name;
        EXPECT_TRUE(peer.lines_of(0, "runtime.permission_requested").empty()) << c.name;
    }
}

TEST_F(CodexApprovalTest, InterruptDeclinesPendingApprovalsWithoutResolutionLines) {
    CodexPeer peer(codex_request(work_.path()), turn_sending(approval("5", kCommandApproval)));
    const auto ids = request_ids(peer, 1);
    ASSERT_EQ(ids.size(), 1u);
    // The interrupt itself settles the pending approval: the app server is sent a decline, and a
    // later answer from the page finds the request expired. No resolution line appears because
    // nobody on the page chose an option.
    peer.connection().interrupt();
    EXPECT_EQ(peer.connection().respond_permission(ids[0], "accept").error(), "Codex approval expired");
    EXPECT_TRUE(peer_received(peer, json_of(R"({"id":5,"result":{"decision":"decline"}})")));
    EXPECT_EQ(describe(peer.wait_outcome()), "Codex turn interrupted: turn did not complete");
    EXPECT_TRUE(peer.lines_of(0, "runtime.permission_resolved").empty());
}

// ---- added input -----------------------------------------------------------

class CodexSteerTest : public CodexApprovalTest {};

TEST_F(CodexSteerTest, AcknowledgedInputIsReportedAndTakesTheNextId) {
    // The script has no reaction to turn/steer, so this test relies on the fake acknowledging
    // added input by default.
    CodexPeer peer(codex_request(work_.path()), turn_sending(""));
    ASSERT_TRUE(turn_started(peer));
    ASSERT_TRUE(peer.connection().steer("more"));
    // Read without polling: a successful steer means the acknowledgement has arrived and the
    // accepted line is already out.
    const auto accepted = peer.lines_of(0, "runtime.input_accepted");
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], json_of(R"({"type":"runtime.input_accepted","mode":"steer","text":"more"})"));
    // Position 4 holds only while exactly four messages precede the first added input. One more
    // message during startup would shift it.
    EXPECT_EQ(peer.sent()[4], json_of(R"({"id":4,"method":"turn/steer","params":{"threadId":"thr-1",
        "expectedTurnId":"turn-1","input":[{"type":"text","text":"more","text_elements":[]}]}})"));
}

TEST_F(CodexSteerTest, RejectedOrMismatchedAcknowledgements) {
    const std::string long_reason(700, 'x');
    // The cases cover a 700-character reason cut to 600, an error without a message that falls
    // back to a fixed text, and an acknowledgement naming turn "old" instead of the current one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":"$id","error":{"code":1,"message":")" + long_reason + R"("}})",
         "Codex rejected the additional message: " + long_reason.substr(0, 600)},
        {R"({"id":"$id","error":{"code":1}})", "Codex rejected the additional message: turn/steer rejected"},
        {R"({"id":"$id","result":{"turnId":"old"}})",
         "Codex additional-message acknowledgement did not match the current turn ID. The input was retained."},
    };
    for (const auto& [reply, failure] : cases) {
        Json fake = turn_sending("");
        fake["on"]["turn/steer"] = Json::array({json_of(reply)});
        CodexPeer peer(codex_request(work_.path()), fake);
        ASSERT_TRUE(turn_started(peer));
        EXPECT_EQ(peer.connection().steer("more").error(), failure);
        // A refused input fails only that call; the connection stays usable for the turn.
        EXPECT_FALSE(peer.connection().is_failed());
    }
}

TEST_F(CodexSteerTest, UnacknowledgedInputTimesOutAndALateErrorIsReported) {
    Json fake = turn_sending("");
    // The 5600 ms pause outlasts the 5 second wait, so steer has already returned its timeout when
    // the first error arrives some 0.6 seconds later. That error can then reach the page only as a
    // control_failed line. The second one repeats an id that is already settled and must add
    // nothing.
    fake["on"]["turn/steer"] = json_of(R"([{"sleepMs":5600},{"id":"$id","error":{"message":"too late"}},
        {"id":"$id","error":{"message":"only once"}}])");
    CodexPeer peer(codex_request(work_.path()), fake);
    ASSERT_TRUE(turn_started(peer));
    EXPECT_EQ(peer.connection().steer("x").error(),
              "Codex did not acknowledge the additional message within 5 seconds. The input was retained without "
              "automatic resend.");
    ASSERT_TRUE(eventually([&] { return !peer.lines_of(0, "runtime.control_failed").empty(); }));
    const auto failed = peer.lines_of(0, "runtime.control_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], json_of(R"({"type":"runtime.control_failed","message":"too late"})"));
    EXPECT_FALSE(peer.connection().is_failed());
}

TEST_F(CodexSteerTest, ThirtyThirdWaitingInputIsRefusedAndInterruptReleasesTheWaiters) {
    Json fake = turn_sending("");
    // An empty reaction list keeps the fake silent, so each input stays waiting.
    fake["on"]["turn/steer"] = Json::array();
    CodexPeer peer(codex_request(work_.path()), fake);
    ASSERT_TRUE(turn_started(peer));

    // Declared after the peer and so destroyed before it. The futures wait for their threads on
    // destruction, so even an early return from the test leaves no thread using a dead peer.
    std::vector<std::future<CodexResult>> waiting;
    for (int i = 0; i < 32; ++i) {
        // steer blocks until it is answered, so each call needs its own thread. Without the
        // explicit async policy a call could be deferred and not run until get().
        waiting.push_back(std::async(std::launch::async, [&peer] { return peer.connection().steer("x"); }));
    }
    // All 32 inputs must be on their way before the next call. Otherwise that call could take a
    // free slot and wait itself instead of being refused.
    ASSERT_TRUE(eventually([&] {
        const auto sent = peer.sent();
        return std::count_if(sent.begin(), sent.end(), [](const Json& m) { return m.value("method", "") == "turn/steer"; }) == 32;
    }));
    EXPECT_EQ(peer.connection().steer("x").error(), "Too many pending Codex input requests");
    // This has to come within the 5 second acknowledgement limit, or the waiters would return the
    // timeout error instead of the interrupt one.
    peer.connection().interrupt();
    for (auto& result : waiting) {
        EXPECT_EQ(result.get().error(), "Codex turn was interrupted before additional input was acknowledged");
    }
    EXPECT_EQ(peer.connection().steer("x").error(), "Codex turn is no longer active");
}

// The app server numbers its own requests apart from ours: an approval that
// happens to carry the id of added input, pending or answered, is still an
// approval, and the input's own answer still settles it.
TEST_F(CodexSteerTest, ApprovalsWithTheIdOfAddedInputStayApprovals) {
    const std::string ack = R"({"id":"$id","result":{"turnId":"$turn"}})";
    const std::string same_id_approval = approval("\"$id\"", kCommandApproval, R"(,"command":"make")");
    // In the first order the approval arrives while the input with the same id is still waiting.
    // In the second the input is acknowledged, and the approval follows 200 ms later.
    for (const auto& reaction : {same_id_approval + "," + ack, ack + R"(,{"sleepMs":200},)" + same_id_approval}) {
        Json fake = turn_sending("");
        fake["on"]["turn/steer"] = json_of("[" + reaction + "]");
        CodexPeer peer(codex_request(work_.path()), fake);
        ASSERT_TRUE(turn_started(peer));
        EXPECT_TRUE(peer.connection().steer("more")) << reaction;
        const auto ids = request_ids(peer, 1);
        ASSERT_EQ(ids.size(), 1u) << reaction;
        EXPECT_EQ(peer.lines_of(0, "runtime.permission_requested")[0]["toolCall"]["title"], "make");
        ASSERT_TRUE(peer.connection().respond_permission(ids[0], "accept"));
        // The added input also went out with id 4. Comparing the whole message tells this answer
        // apart from that request.
        EXPECT_TRUE(peer_received(peer, json_of(R"({"id":4,"result":{"decision":"accept"}})")));
    }
}

TEST_F(CodexSteerTest, InputBeforeTheTurnIsKnownOrAfterItEnded) {
    // The 300 ms pause before the turn/start answer opens a window in which the thread is known
    // but the turn is not. The turn then completes at once.
    Json fake = json_of(R"({"on":{"turn/start":[{"sleepMs":300},{"id":"$id","result":{"turn":{"id":"$turn"}}},
        {"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed"}}}]}})");
    CodexPeer peer(codex_request(work_.path()), fake);
    EXPECT_EQ(peer.connection().steer("x").error(), "Codex thread is not ready");
    // The capabilities line shows that the thread is ready, so the error changes from thread to
    // turn. The next call has to fall within the 300 ms window.
    ASSERT_TRUE(eventually([&] { return peer.lines_of(0, "runtime.capabilities").size() == 1; }));
    EXPECT_EQ(peer.connection().steer("x").error(), "Codex turn is not ready");
    ASSERT_EQ(describe(peer.wait_outcome()), "completed");
    EXPECT_EQ(peer.connection().steer("x").error(), "Codex turn is no longer active");
}

}  // namespace
}  // namespace veltrane::testing
