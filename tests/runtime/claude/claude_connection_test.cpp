// The Claude Code connection against a fake Claude Code child process.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "core/json.hpp"
#include "runtime/claude/claude_connection.hpp"
#include "runtime/claude/claude_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::claude;
namespace {


// Tests the Claude connection directly, without the command runner, by comparing the exact
// messages it writes and the output it passes on. FakeClaude starts a connection with a first
// request, and its wait functions move the exchange forward until an outcome, an output or a
// received message appears. The fake acts on the text of each prompt or follow-up, with steps
// separated by semicolons, so that text is the script of a test. Most tests take a count of
// written messages before an action to show what it did or did not send. Beyond a turn's outcome,
// is_failed() tells whether the connection is lost and needs_kill() whether the process must be
// ended.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

std::string compact(const Json& value) { return core::write_json_compact(value); }
// Wraps the message in the outcome type, so that tests can compare a whole outcome, kind and text
// together, with ==.
NativeTurnOutcome failed(std::string message) { return TurnFailed{std::move(message)}; }

TEST(ClaudeConnection, HandshakeThenFirstPromptCompletesTheTurn) {
    FakeClaude fake(claude_request("reply"));
    const NativeTurnOutcome outcome = fake.wait_outcome();
    EXPECT_EQ(outcome, NativeTurnOutcome(TurnCompleted{}));
    EXPECT_FALSE(fake.connection().is_failed());

    const auto written = fake.written_values();
    // The initialize request comes first and the prompt second; nothing else is written in a plain
    // turn.
    ASSERT_EQ(written.size(), 2u);
    const std::string init_id = written[0]["request_id"];
    // The pattern takes lowercase version 4 UUIDs: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(init_id, kUuid));
    // The id is new for each request, so it is spliced into the expected text; the rest is fixed
    // down to the order of the keys.
    EXPECT_EQ(fake.written()[0],
              R"({"request":{"hooks":null,"subtype":"initialize"},"request_id":")" + init_id +
                  R"(","type":"control_request"})");
    // Before Claude Code names its session, a user message carries an empty one.
    EXPECT_EQ(written[1]["session_id"], "");
    EXPECT_EQ(compact(written[1]["message"]), R"({"content":"reply","role":"user"})");
    EXPECT_TRUE(written[1]["parent_tool_use_id"].is_null());
    EXPECT_TRUE(std::regex_match(written[1]["uuid"].get<std::string>(), kUuid));

    const auto lines = fake.output_texts();
    EXPECT_NE(std::ranges::find(lines, R"({"approvals":true,"followUp":true,"steer":false,"type":"runtime.capabilities"})"),
              lines.end());
    // Messages pass through re-serialised with their keys in byte order;
    // control messages never do.
    EXPECT_NE(std::ranges::find(lines, R"({"session_id":"fake-session-1","subtype":"init","type":"system"})"),
              lines.end());
    // The answer to the initialize request is a control message, so it must not show up in the
    // turn's output.
    EXPECT_TRUE(fake.output_of_type("control_response").empty());
    EXPECT_EQ(fake.output_of_type("result").size(), 1u);
}

TEST(ClaudeConnection, StartupFailuresFailTheFirstTurn) {
    struct Case {
        const char* init;
        const char* message;
    };
    // One child answers the handshake with a refusal, the other ends during it. Both lose the
    // connection, but neither leaves a process that has to be killed.
    for (const Case& c : {Case{"reject", "Claude native initialization was rejected; update the Claude executable"},
                          Case{"exit", "Claude native connection closed"}}) {
        SCOPED_TRACE(c.init);
        FakeClaude fake(claude_request("reply"), {std::string("--init=") + c.init});
        EXPECT_EQ(fake.wait_outcome(), failed(c.message));
        EXPECT_TRUE(fake.connection().is_failed());
        EXPECT_FALSE(fake.connection().needs_kill());
        // The prompt is held back until the handshake succeeds, so it never reaches a child that
        // failed to start.
        EXPECT_EQ(fake.written().size(), 1u) << "only the initialize request";
    }
}

TEST(ClaudeConnection, InitializationTimesOutAfterSixtySeconds) {
    FakeClaude fake(claude_request("reply"), {"--init=silent"});
    // Makes sure that the initialize request has arrived, so the single written message counted
    // below is that one.
    fake.wait_for_received("control_request");
    ClaudeConnection& connection = fake.connection();

    // A prompt sent during the handshake is refused, not queued, and writes nothing.
    auto refused = connection.send_prompt(fake.turn_for(claude_request("second")));
    EXPECT_EQ(refused, std::unexpected(std::string("Claude native connection is unavailable")));
    EXPECT_EQ(fake.written().size(), 1u);

    const auto created = connection.created_at();
    // The time is passed in, so no real minute has to go by. The limit itself is still in time:
    // exactly 60 s keeps running, 60 s and 1 ms fails.
    EXPECT_EQ(connection.poll_outcome_at(created + 60s), NativeTurnOutcome(TurnStillRunning{}));
    EXPECT_FALSE(connection.is_failed());
    EXPECT_EQ(connection.poll_outcome_at(created + 60s + 1ms),
              failed("Claude native initialization timed out; check executable and login"));
    EXPECT_TRUE(connection.is_failed());
    // The plain poll uses no time from the test and still gives the timeout, because a settled
    // outcome is kept.
    EXPECT_EQ(connection.poll_outcome(), connection.poll_outcome_at(created + 60s + 1ms)) << "the outcome stays";
}

TEST(ClaudeConnection, LaterTurnsContinueOnlyTheirOwnSession) {
    FakeClaude fake(claude_request("hold"));
    fake.wait_for_received("user");
    ClaudeConnection& connection = fake.connection();
    // The first prompt is still held open, and a second one is refused instead of being treated as
    // a follow-up; steer() is the call for that.
    EXPECT_EQ(connection.send_prompt(fake.turn_for(claude_request("reply"))),
              std::unexpected(std::string("Claude already has an active turn")));
    ASSERT_TRUE(connection.steer("release"));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));

    // Fresh connection whose first turn names the session.
    FakeClaude named(claude_request("reply"));
    ASSERT_EQ(named.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    const std::size_t before = named.written().size();
    StartRequest other = claude_request("reply");
    other.session_id = "other-session";
    EXPECT_EQ(named.connection().send_prompt(named.turn_for(other)),
              std::unexpected(std::string(
                  "Claude live connection belongs to a different native session; this input was not sent")));
    EXPECT_EQ(named.written().size(), before) << "a refused turn writes nothing";

    // Naming the current session and naming none are both accepted, and both prompts go out with
    // the session id the connection has learned.
    for (std::optional<std::string> session : {std::optional<std::string>("fake-session-1"), std::optional<std::string>()}) {
        StartRequest next = claude_request("reply");
        next.session_id = session;
        ASSERT_TRUE(named.connection().send_prompt(named.turn_for(next)));
        // Checked before wait_outcome(), since a leftover completion would make that call return
        // at once for a turn that has not run.
        EXPECT_EQ(named.connection().poll_outcome(), NativeTurnOutcome(TurnStillRunning{})) << "the earlier outcome is cleared";
        EXPECT_EQ(named.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
        EXPECT_EQ(named.written_values().back()["session_id"], "fake-session-1");
    }
    // One for the first turn and two for the loop; the refused turn announced nothing.
    EXPECT_EQ(named.output_of_type("runtime.capabilities").size(), 3u) << "one per turn";
}

TEST(ClaudeConnection, FollowUpsCountTowardsTheTurn) {
    FakeClaude fake(claude_request("hold"));
    fake.wait_for_received("user");
    ClaudeConnection& connection = fake.connection();

    ASSERT_TRUE(connection.steer("reply"));
    EXPECT_EQ(compact(fake.output_of_type("runtime.input_submitted").at(0)),
              R"({"behavior":"followUp","type":"runtime.input_submitted"})");
    // Two messages are outstanding here, the prompt and "reply". One result leaves one open, so
    // the turn must not complete yet.
    fake.wait_for_output("result");
    EXPECT_EQ(connection.poll_outcome(), NativeTurnOutcome(TurnStillRunning{})) << "the prompt's result is still outstanding";

    ASSERT_TRUE(connection.steer("release"));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    // Three messages, "hold", "reply" and "release", got one result each, and the turn ended with
    // the last of them.
    EXPECT_EQ(fake.output_of_type("result").size(), 3u);
    EXPECT_EQ(connection.steer("reply"), std::unexpected(std::string("Claude has no active turn to queue input for")));
}

TEST(ClaudeConnection, OneResultAnsweringSeveralMessagesSettlesThemAll) {
    FakeClaude fake(claude_request("hold"));
    fake.wait_for_received("user");
    ASSERT_TRUE(fake.connection().steer("hold"));
    ASSERT_TRUE(fake.connection().steer("merge"));
    // Three messages are outstanding and a single result ends the turn. Taking one message off per
    // result would leave this turn running for ever.
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    EXPECT_EQ(fake.output_of_type("result").size(), 1u);
    EXPECT_FALSE(fake.connection().is_failed());
}

TEST(ClaudeConnection, AtMostThirtyOneFollowUpsWait) {
    FakeClaude fake(claude_request("hold"));
    fake.wait_for_received("user");
    ClaudeConnection& connection = fake.connection();
    // With the prompt that makes 32 messages outstanding. The 32nd follow-up is the one refused
    // below, and the 31 before it stay queued.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(connection.steer("hold")) << i;
    EXPECT_EQ(connection.steer("hold"), std::unexpected(std::string("Claude queued-message limit reached")));

    // With follow-ups queued an interrupt cannot stop them: the process must go.
    const std::size_t before = fake.written().size();
    connection.interrupt();
    EXPECT_EQ(fake.written().size(), before) << "no interrupt request, no answers";
    EXPECT_TRUE(connection.is_failed());
    // The caller learns from this flag that it has to end the process, as interrupt() itself only
    // marked the connection as failed.
    EXPECT_TRUE(connection.needs_kill());
}

TEST(ClaudeConnection, FailedResultWithFollowUpsQueuedNeedsKill) {
    FakeClaude fake(claude_request("hold"));
    fake.wait_for_received("user");
    // The prompt is still held when the follow-up fails, so a message remains queued behind the
    // failed result.
    ASSERT_TRUE(fake.connection().steer("fail"));
    EXPECT_EQ(fake.wait_outcome(),
              failed("Claude returned a failed or incomplete native result; inspect the trace"));
    EXPECT_TRUE(fake.connection().needs_kill());
}

TEST(ClaudeConnection, PermissionRequestsAndTheirAnswers) {
    FakeClaude fake(claude_request("ask:2"));
    // Both requests must be pending before the answers start, so that each refusal below has one
    // cause.
    fake.wait_for_output("runtime.permission_requested", 2);
    ClaudeConnection& connection = fake.connection();
    EXPECT_EQ(compact(fake.output_of_type("runtime.permission_requested")[0]),
              R"({"options":[{"kind":"allow_once","name":"Allow once","optionId":"allow_once"},)"
              R"({"kind":"reject_once","name":"Deny","optionId":"reject_once"}],"requestId":"perm-1",)"
              R"("toolCall":{"rawInput":{"command":"echo 1"},"title":"Bash","toolCallId":"toolu_1"},)"
              R"("type":"runtime.permission_requested"})");

    const std::size_t before = fake.written().size();
    EXPECT_EQ(connection.respond_permission("perm-1", "allow_always"),
              std::unexpected(std::string("Unknown Claude approval option")));
    EXPECT_EQ(connection.respond_permission("perm-9", "allow_once"),
              std::unexpected(std::string("Claude approval expired or was already answered")));
    // Neither refusal wrote anything, and perm-1 is still pending for the valid answer that
    // follows.
    EXPECT_EQ(fake.written().size(), before);

    ASSERT_TRUE(connection.respond_permission("perm-1", "allow_once"));
    // Allowing sends the tool's input back unchanged as updatedInput; a denial carries a message
    // instead.
    EXPECT_EQ(fake.written().back(),
              R"({"response":{"request_id":"perm-1","response":{"behavior":"allow","updatedInput":{"command":"echo 1"}},)"
              R"("subtype":"success"},"type":"control_response"})");
    EXPECT_EQ(connection.respond_permission("perm-1", "allow_once"),
              std::unexpected(std::string("Claude approval expired or was already answered")));

    ASSERT_TRUE(connection.respond_permission("perm-2", std::nullopt)) << "no option denies";
    EXPECT_EQ(fake.written().back(),
              R"({"response":{"request_id":"perm-2","response":{"behavior":"deny","message":)"
              R"("Denied by the Veltrane user or restricted session"},"subtype":"success"},"type":"control_response"})");

    const auto resolved = fake.output_of_type("runtime.permission_resolved");
    ASSERT_EQ(resolved.size(), 2u);
    // An answer from the user has no "cancelled" key; that key marks requests that were withdrawn.
    // The missing option of perm-2 is reported as null, although the agent was told "deny".
    EXPECT_EQ(compact(resolved[0]), R"({"optionId":"allow_once","requestId":"perm-1","type":"runtime.permission_resolved"})");
    EXPECT_EQ(compact(resolved[1]), R"({"optionId":null,"requestId":"perm-2","type":"runtime.permission_resolved"})");

    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    // perm-2 was already answered, yet the error speaks of the turn: whether the turn is active is
    // checked before the request is looked up.
    EXPECT_EQ(connection.respond_permission("perm-2", "reject_once"),
              std::unexpected(std::string("This Claude turn is no longer active")));
}

TEST(ClaudeConnection, InterruptWithdrawsPendingRequestsOnce) {
    FakeClaude fake(claude_request("ask:2;hold"));
    fake.wait_for_output("runtime.permission_requested", 2);
    const std::size_t before = fake.written().size();
    fake.connection().interrupt();
    // The second call must add nothing, neither denials nor another interrupt request; the count
    // below would be higher otherwise.
    fake.connection().interrupt();

    const auto written = fake.written_values();
    ASSERT_EQ(written.size(), before + 3) << "two denials and one interrupt request";
    // The denials go out before the interrupt. With the initialize request and the prompt already
    // written, they are entries 2 and 3 and the interrupt is entry 4.
    EXPECT_EQ(written[before]["response"]["response"]["behavior"], "deny");
    EXPECT_EQ(written[before + 1]["response"]["response"]["behavior"], "deny");
    EXPECT_EQ(compact(written[before + 2]["request"]), R"({"subtype":"interrupt"})");
    EXPECT_TRUE(std::regex_match(written[before + 2]["request_id"].get<std::string>(), kUuid));

    const auto resolved = fake.output_of_type("runtime.permission_resolved");
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(compact(resolved[0]),
              R"({"cancelled":true,"optionId":null,"requestId":"perm-1","type":"runtime.permission_resolved"})");
    // The turn has not reported its outcome yet, but from the interrupt on it takes no more
    // answers.
    EXPECT_EQ(fake.connection().respond_permission("perm-1", "allow_once"),
              std::unexpected(std::string("This Claude turn is no longer active")));

    // The turn ends with the result Claude Code sends for the interrupt;
    // the conversation stays usable.
    EXPECT_TRUE(std::holds_alternative<TurnFailed>(fake.wait_outcome()));
    // An interrupted turn counts as failed while the connection does not, unlike the case with
    // follow-ups queued, where the process must go.
    EXPECT_FALSE(fake.connection().is_failed());
    EXPECT_FALSE(fake.connection().needs_kill());
    ASSERT_TRUE(fake.connection().send_prompt(fake.turn_for(claude_request("reply"))));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
}

TEST(ClaudeConnection, ConcurrentAnswersSettleEachRequestOnce) {
    constexpr int kRequests = 40;
    FakeClaude fake(claude_request("ask:40"));
    fake.wait_for_output("runtime.permission_requested", kRequests);
    ClaudeConnection& connection = fake.connection();

    // Four threads answer every request (each one wins some), while another
    // polls as the monitor does.
    std::atomic<int> accepted = 0;
    std::atomic<bool> answering = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Each thread starts ten ids after the one before and wraps round: thread 1 begins
                // at 11 and reaches 1 when i is 30, since 1 + 40 % 40 is 1. So every thread tries
                // all 40 ids, in a different order.
                const int id = 1 + (i + t * 10) % kRequests;
                // Even threads allow and odd ones deny, so competing answers to one request can
                // differ.
                const auto option = t % 2 == 0 ? std::optional<std::string>("allow_once") : std::nullopt;
                if (connection.respond_permission("perm-" + std::to_string(id), option)) ++accepted;
            }
        });
    }
    std::thread monitor([&] {
        while (answering) {
            (void)connection.poll_outcome();
            (void)connection.is_failed();
            (void)connection.needs_kill();
        }
    });
    for (auto& thread : threads) thread.join();
    // Cleared after the answering threads are done and before the monitor is joined; its loop has
    // no other end, so joining first would hang.
    answering = false;
    monitor.join();

    // Of 160 attempts exactly 40 succeed, one for each request, and the events and written
    // responses must agree with that number.
    EXPECT_EQ(accepted, kRequests);
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    EXPECT_EQ(fake.output_of_type("runtime.permission_resolved").size(), std::size_t{kRequests});
    EXPECT_EQ(std::ranges::count_if(fake.written_values(), [](const Json& line) { return has_type(line, "control_response"); }),
              kRequests);
}

TEST(ClaudeConnection, AStopDuringStartupKeepsThePromptBack) {
    FakeClaude fake(claude_request("reply"));
    // Nothing reaches the fake before the test pumps: it is still starting.
    fake.connection().interrupt();
    // The stop does not break off the handshake. It fails the turn, and the connection stays ready
    // for the next prompt.
    EXPECT_EQ(fake.wait_outcome(), failed("Claude turn was stopped before its prompt was sent"));
    EXPECT_TRUE(std::ranges::none_of(fake.written_values(), [](const Json& line) { return has_type(line, "user"); }));
    EXPECT_FALSE(fake.connection().is_failed());

    ASSERT_TRUE(fake.connection().send_prompt(fake.turn_for(claude_request("reply"))));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
}

TEST(ClaudeConnection, WithdrawnRequestsAreCancelled) {
    FakeClaude fake(claude_request("ask:1"));
    fake.wait_for_output("runtime.permission_requested");
    // Also for an id that is not pending.
    ASSERT_TRUE(fake.connection().steer("withdraw:perm-1;withdraw:never-asked"));
    fake.wait_for_output("runtime.permission_resolved", 2);
    const auto resolved = fake.output_of_type("runtime.permission_resolved");
    EXPECT_EQ(resolved[0]["requestId"], "perm-1");
    EXPECT_EQ(resolved[1]["requestId"], "never-asked");
    EXPECT_EQ(resolved[1]["cancelled"], true);
    EXPECT_EQ(fake.connection().respond_permission("perm-1", "allow_once"),
              std::unexpected(std::string("Claude approval expired or was already answered")));
}

TEST(ClaudeConnection, PlanModeDeniesToolsWithoutAsking) {
    FakeClaude fake(plan_mode(claude_request("ask:1")));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    EXPECT_EQ(compact(fake.output_of_type("runtime.capabilities").at(0)),
              R"({"approvals":false,"followUp":true,"steer":false,"type":"runtime.capabilities"})");
    EXPECT_TRUE(fake.output_of_type("runtime.permission_requested").empty());
    // The denial is still reported, marked as automatic and with its reason, so the output shows
    // why the tool did not run.
    EXPECT_EQ(compact(fake.output_of_type("runtime.permission_resolved").at(0)),
              R"({"automatic":true,"optionId":"reject_once","reason":"restricted-session","requestId":"perm-1",)"
              R"("type":"runtime.permission_resolved"})");
    // The agent gets an ordinary denial, which lets it finish the turn without waiting for a user.
    EXPECT_EQ(fake.written_values().back()["response"]["response"]["behavior"], "deny");
}

TEST(ClaudeConnection, UnsupportedControlRequestsAreRefusedAndTheTurnGoesOn) {
    FakeClaude fake(claude_request("unsupported"));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    // The refusal repeats the request's id, so the agent can match it to what it asked and is not
    // left waiting.
    EXPECT_NE(std::ranges::find(fake.written(),
                                R"({"response":{"error":"Veltrane does not expose this client capability",)"
                                R"("request_id":"ctl-1","subtype":"error"},"type":"control_response"})"),
              fake.written().end());
}

// Messages that end the connection, and what the turn then reports.
TEST(ClaudeConnection, ProtocolFaultsEndTheConnection) {
    struct Case {
        const char* prompt;
        std::optional<std::string> requested_session;
        const char* outcome;
        const char* absent_type;  // a message that must not have been passed through
    };
    // In the third case the fake names fake-session-1 where fake-session-0 was asked for, and in
    // the fourth the session changes within the turn. 4 MiB is 4194304 bytes, so the long line is
    // over by a single byte.
    const Case cases[] = {
        {"ask:129", {}, "Claude sent too many pending approval requests", nullptr},
        {"noid", {}, "Claude permission request lacks an ID", nullptr},
        {"reply", "fake-session-0", "Claude did not resume the exact requested native session", "system"},
        {"system;session:another-session", {}, "Claude did not resume the exact requested native session", nullptr},
        {"garbage", {}, "Claude emitted invalid streaming-input JSON; check CLI compatibility", nullptr},
        {"line:4194305", {}, "Claude native frame exceeds 4 MiB", nullptr},
        {"exit", {}, "Claude native connection closed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        StartRequest request = claude_request(c.prompt);
        request.session_id = c.requested_session;
        FakeClaude fake(request);
        EXPECT_EQ(fake.wait_outcome(), failed(c.outcome));
        EXPECT_TRUE(fake.connection().is_failed());
        if (c.absent_type != nullptr) {
            EXPECT_TRUE(fake.output_of_type(c.absent_type).empty());
        }
    }
}

TEST(ClaudeConnection, AnUncorrelatedResultFailsTheConnectionUnseen) {
    FakeClaude fake(claude_request("double"));
    // Waits for the failure and not for the outcome, because the turn is already complete when the
    // second result arrives.
    EXPECT_TRUE(fake.wait_until([&] { return fake.connection().is_failed(); }));
    // The first result settled the turn; the second one had no message.
    EXPECT_EQ(fake.connection().poll_outcome(), NativeTurnOutcome(TurnCompleted{}));
    EXPECT_EQ(fake.output_of_type("result").size(), 1u);
}

TEST(ClaudeConnection, ResultWithoutSessionFailsOnlyTheTurn) {
    FakeClaude fake(claude_request("nosession"), {"--session=none"});
    // A result without a session id cannot complete a turn, but the connection itself is kept.
    EXPECT_EQ(fake.wait_outcome(), failed("Claude result lacks a native session ID"));
    EXPECT_FALSE(fake.connection().is_failed());
}

TEST(ClaudeConnection, OutputLinesAtTheLimits) {
    // A bare number passes through, blank lines are skipped, a line of
    // exactly 4 MiB with its line feed is accepted.
    FakeClaude fake(claude_request("number;blank;line:4194304;reply"));
    EXPECT_EQ(fake.wait_outcome(), NativeTurnOutcome(TurnCompleted{}));
    const auto lines = fake.output_texts();
    EXPECT_NE(std::ranges::find(lines, "42"), lines.end());
    // The limit counts the line feed and the stored text does not have it, so 4194304 bytes become
    // 4194303 characters.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.size() == 4194303; }), 1);

    // The last bytes before the end of output form a line of their own.
    FakeClaude tail(claude_request("tail-exit"));
    // The fake ends without a last line feed. The turn fails because the connection closed, but
    // the unfinished line must still be passed on first.
    EXPECT_EQ(tail.wait_outcome(), failed("Claude native connection closed"));
    EXPECT_EQ(compact(tail.output_of_type("assistant").at(0)),
              R"({"session_id":"fake-session-1","tail":true,"type":"assistant"})");
}

}  // namespace
}  // namespace veltrane::testing
