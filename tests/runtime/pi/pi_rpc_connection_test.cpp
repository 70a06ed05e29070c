// The Pi RPC connection against fake Pi peers (tests/runtime/pi/fake_pi.mjs).
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "runtime/pi/pi_harness.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::pi;
namespace {

using core::Json;
using core::write_json_compact;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// One fake peer in one scenario. The scenario is the script's argument and the environment tunes
// it. Constructing it already starts the process and the first turn, so a test must expect output
// to arrive from then on.
struct FakePi {
    explicit FakePi(const std::string& scenario, Env env = {}, StartRequest request = pi_request("hello"),
                    PiRpcTimings timings = {})
        : harness(node_program(), {fake_pi_script(), scenario}, env, std::move(request), std::move(timings)) {}

    PiRpcConnection& connection() { return harness.connection(); }
    OutputLog& log() { return harness.log(); }
    std::string outcome() { return harness.wait_outcome(); }

    PiHarness harness;
};

// Shortens the waits that tests provoke on purpose and leaves the startup limit alone. With 300 ms
// of idle limit and a poll every 20 ms there is room for about fifteen polls.
PiRpcTimings short_limits() {
    PiRpcTimings timings;
    timings.idle_limit = 300ms;
    timings.idle_poll_interval = 20ms;
    timings.steer_ack_limit = 300ms;
    return timings;
}

// Drops the echoes of received commands, leaving what the connection itself put out. Lines that
// are not objects appear as their own JSON text, such as "[1,2]", and objects without a type as
// "?".
std::vector<std::string> types_of(const std::vector<Json>& lines) {
    std::vector<std::string> types;
    for (const auto& line : lines) {
        if (!line.is_object() || line.value("type", "") != "fake.received") {
            types.push_back(line.is_object() ? line.value("type", "?") : write_json_compact(line));
        }
    }
    return types;
}

TEST(PiRpcConnection, StartsWithItsSessionThenCarriesTurnsToCompletion) {
    FakePi pi("normal");
    EXPECT_EQ(pi.outcome(), "completed");
    EXPECT_EQ(pi.log().lines_of_type("runtime.capabilities").at(0),
              Json::parse(R"({"approvals":false,"followUp":true,"steer":true,"type":"runtime.capabilities"})"));
    EXPECT_EQ(pi.log().lines_of_type("session").at(0), Json::parse(R"({"cwd":"/tmp","id":"sess-1","type":"session"})"));
    EXPECT_EQ(pi.log().lines_of_type("runtime.session_ready").at(0),
              Json::parse(R"({"model":{"id":"model-1","provider":"fake"},"reasoningEffort":"off",)"
                          R"("sessionId":"sess-1","type":"runtime.session_ready"})"));
    const auto commands = pi.log().received();
    // At least two and not exactly two, because the state query that follows the end of the run
    // may already have been echoed.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0]["type"], "get_state");
    EXPECT_EQ(commands[1]["type"], "prompt");
    EXPECT_EQ(commands[1]["message"], "hello");
    // Comparing the whole text shows that the prompt carries no further fields. The id is taken
    // from the command itself, since the test cannot know it beforehand.
    EXPECT_EQ(write_json_compact(commands[1]),
              R"({"id":")" + commands[1]["id"].get<std::string>() + R"(","message":"hello","type":"prompt"})");

    // The second turn goes through send_prompt on the same conversation.
    StartRequest second = pi_request("again");
    second.session_id = "sess-1";
    ASSERT_TRUE(pi.connection().send_prompt(pi.harness.turn_for(second)));
    EXPECT_EQ(pi.outcome(), "completed");
    EXPECT_EQ(pi.log().received("prompt").at(1)["message"], "again");
    EXPECT_EQ(pi.log().lines_of_type("runtime.capabilities").size(), 2u);
    EXPECT_EQ(pi.log().lines_of_type("session").size(), 2u);
    // Capabilities and session lines are repeated for each turn, whereas session_ready belongs to
    // the connection's startup and so appears once over both turns.
    EXPECT_EQ(pi.log().lines_of_type("runtime.session_ready").size(), 1u);
    EXPECT_FALSE(pi.connection().is_failed());
}

TEST(PiRpcConnection, StartUpAndProtocolFailuresFailTheConnection) {
    struct Case {
        std::string scenario;
        std::string outcome;
        // Most rows are faults after which the connection cannot go on. The two rows with false
        // end only the turn: Pi refused the prompt, or an extension dealt with it, and the
        // connection itself remains usable.
        bool connection_failed = true;
    };
    const std::vector<Case> cases = {
        {"busy", "Pi native session is already busy"},
        {"compacting", "Pi native session is already busy"},
        {"no-session", "Pi RPC returned no native session ID"},
        {"refuse-state", "Pi RPC rejected get_state; inspect the trace"},
        {"silent", "Pi RPC initialization timed out; check executable and extensions"},
        {"exit", "Pi RPC connection closed"},
        {"garbage", "Pi emitted invalid RPC JSON; check CLI and extensions"},
        {"huge", "Pi RPC frame exceeds 4 MiB"},
        {"no-id", "Pi RPC response lacks a command ID"},
        {"uncorrelated", "Pi RPC returned an uncorrelated command response"},
        {"mismatch", "Pi RPC response command does not match its request"},
        {"settled-first", "Pi returned settled without a started Agent run"},
        {"refuse-prompt", "Pi RPC rejected prompt; inspect the trace", false},
        {"handled", "A Pi extension handled the input. No verifiable Agent completion result is available.", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.scenario);
        PiRpcTimings timings;
        // Only the silent peer gets the short limit. With it, the other scenarios might run into
        // the startup time-out before showing their own fault on a slow machine.
        if (row.scenario == "silent") timings.startup_limit = 300ms;
        FakePi pi(row.scenario, {}, pi_request("hello"), timings);
        EXPECT_EQ(pi.outcome(), row.outcome);
        EXPECT_EQ(pi.connection().is_failed(), row.connection_failed);
        // None of these faults asks for a kill, unlike a run that does not become idle or a
        // steering command that stays unanswered.
        EXPECT_FALSE(pi.connection().needs_kill());
    }
}

TEST(PiRpcConnection, ResumesOnlyTheRequestedSession) {
    StartRequest request = pi_request("hello");
    request.session_id = "wanted";
    FakePi other("normal", {{"FAKE_SESSION", "other"}}, request);
    EXPECT_EQ(other.outcome(), "Pi did not resume the exact requested native session");

    FakePi same("normal", {{"FAKE_SESSION", "wanted"}}, request);
    EXPECT_EQ(same.outcome(), "completed");
    // The three are the answers to the startup query, the prompt and the idle query. Waiting for
    // them lets the traffic die down, so the count taken below is stable.
    ASSERT_TRUE(same.log().wait_for_type("response", 3));  // the idle query's answer too
    // A later turn for another session is refused before anything is written or reset.
    StartRequest elsewhere = pi_request("more");
    elsewhere.session_id = "elsewhere";
    const auto written = same.log().received().size();
    EXPECT_EQ(same.connection().send_prompt(same.harness.turn_for(elsewhere)).error(),
              "Pi live connection belongs to a different native session; this input was not sent");
    // The refused turn must not have replaced the finished one: polling still reports the earlier
    // outcome.
    EXPECT_EQ(same.harness.wait_outcome(), "completed");
    EXPECT_EQ(same.log().received().size(), written);
}

// Shows which signal wins. An error or the length limit decides the outcome even when the run is
// flagged as aborted, while "stop" and "toolUse" turn into an interruption by that flag. Without
// it, only "stop" counts as completed; "toolUse" and a missing reason do not.
TEST(PiRpcConnection, SettledTurnsEndByStopReasonAndAbortFlag) {
    struct Case {
        std::string stop_reason;
        // How the run ends: Pi says it settled, with or without the abort flag, or says nothing
        // more, so that the connection has to ask whether Pi is idle.
        std::string end;
        std::string outcome;
    };
    const std::string interrupted = "The current Pi run was interrupted.";
    const std::string model_failed = "The Pi model request failed. Check Trace.";
    const std::string too_long = "The Pi answer reached the output length limit. This turn did not complete.";
    const std::string abnormal = "Pi did not return a normally completed Agent answer.";
    const std::vector<Case> cases = {
        {"stop", "settled", "completed"},          {"stop", "settled-aborted", interrupted},
        {"error", "settled", model_failed},        {"error", "settled-aborted", model_failed},
        {"length", "settled", too_long},           {"length", "settled-aborted", too_long},
        {"aborted", "settled", interrupted},       {"toolUse", "settled", abnormal},
        {"toolUse", "settled-aborted", interrupted}, {"none", "settled", abnormal},
        {"stop", "idle", "completed"},             {"length", "idle", too_long},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stop_reason + " / " + row.end);
        FakePi pi("normal", {{"FAKE_STOP_REASON", row.stop_reason}, {"FAKE_END", row.end}});
        EXPECT_EQ(pi.outcome(), row.outcome);
        // Even a failed model request ends just the turn; the connection stays fit for the next
        // one.
        EXPECT_FALSE(pi.connection().is_failed());
    }
}

TEST(PiRpcConnection, IdleConfirmationPollsWhileBusyAndSettlesWhenIdle) {
    struct Case {
        std::string busy_data;
        int busy_polls;
    };
    // Busy answers keep the poll going; the idle answer that follows settles.
    const std::vector<Case> cases = {
        {R"({"isStreaming":true})", 2},
        {R"({"isCompacting":true})", 1},
        {R"({"pendingMessageCount":2})", 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.busy_data);
        FakePi pi("normal", {{"FAKE_END", "idle"}, {"FAKE_BUSY_POLLS", std::to_string(row.busy_polls)},
                             {"FAKE_BUSY_DATA", row.busy_data}});
        EXPECT_EQ(pi.outcome(), "completed");
        // One startup query, one after agent_end, one more per busy answer.
        EXPECT_EQ(pi.log().received("get_state").size(), static_cast<std::size_t>(2 + row.busy_polls));
    }
    // These count as idle at once.
    for (const std::string idle : {R"({"pendingMessageCount":0})", R"({"pendingMessageCount":-1})",
                                   R"({"pendingMessageCount":1.5})", R"({"pendingMessageCount":null})"}) {
        // Only a positive whole number counts as pending work. Zero, a negative number, a fraction
        // and null must not keep the turn waiting.
        SCOPED_TRACE(idle);
        FakePi pi("normal", {{"FAKE_END", "idle"}, {"FAKE_IDLE_DATA", idle}});
        EXPECT_EQ(pi.outcome(), "completed");
        EXPECT_EQ(pi.log().received("get_state").size(), 2u);
    }
}

TEST(PiRpcConnection, RetryingAgentEndStartsNoIdleQuery) {
    FakePi pi("retry");
    EXPECT_EQ(pi.outcome(), "completed");
    // One query belongs to startup and one to the final agent_end. A third would mean that the
    // agent_end announcing a retry had been taken for the end of the run.
    EXPECT_EQ(pi.log().received("get_state").size(), 2u);
}

// Pi announces its own retry only after the failed run's agent_end, and is
// idle while it waits: the turn goes on through every attempt, and ends by
// the last attempt's stop reason once the retry recovered or Pi gave up.
TEST(PiRpcConnection, PisOwnRetriesKeepTheTurnUntilTheyEnd) {
    struct Case {
        std::string failures, outcome;
        std::size_t retries_announced;
    };
    // With two failures Pi announces two retries and the third attempt succeeds. With four, the
    // first attempt and all three retries fail, so Pi gives up and the turn fails with the last
    // attempt's error.
    for (const Case& c : {Case{"2", "completed", 2}, Case{"4", "The Pi model request failed. Check Trace.", 3}}) {
        FakePi pi("retries", {{"FAKE_RETRIES", c.failures}});
        EXPECT_EQ(pi.outcome(), c.outcome) << c.failures;
        EXPECT_EQ(pi.log().lines_of_type("auto_retry_start").size(), c.retries_announced) << c.failures;
        // The end of the retries must already be in the log once the outcome is known, and just
        // once, however many attempts were made.
        EXPECT_EQ(pi.log().lines_of_type("auto_retry_end").size(), 1u) << "the turn ended after Pi's last word";
        const auto ends = pi.log().lines_of_type("message_end");
        ASSERT_FALSE(ends.empty());
        if (c.outcome == "completed") {
            EXPECT_EQ(ends.back()["message"]["content"][0]["text"], "Recovered after a retry: hello");
        }
        EXPECT_FALSE(pi.connection().is_failed());
    }
}

TEST(PiRpcConnection, PiBusyBeyondTheIdleLimitBreaksTheConnection) {
    // A million busy answers cannot be used up before the 300 ms limit, so the time limit is what
    // ends the wait.
    FakePi pi("normal", {{"FAKE_END", "idle"}, {"FAKE_BUSY_POLLS", "1000000"}}, pi_request("hello"), short_limits());
    // The message names 120 seconds although the test's limit is 300 ms: the text is fixed and not
    // built from the timings.
    EXPECT_EQ(pi.outcome(),
              "Pi RPC could not confirm the native run became idle within 120 seconds; partial output and session "
              "history were retained");
    EXPECT_TRUE(pi.connection().is_failed());
    // Pi may still be working on the run here, so the connection asks for its process to be
    // killed, not merely left.
    EXPECT_TRUE(pi.connection().needs_kill());
    EXPECT_EQ(pi.connection().send_prompt(pi.harness.turn_for(pi_request("more"))).error(),
              "Pi RPC connection is unavailable");
    EXPECT_EQ(pi.connection().steer("more").error(), "Pi has no active run to steer");
}

TEST(PiRpcConnection, StartupDeadlineIsStrict) {
    // Atomic because the connection may ask for the time on another thread while the test moves
    // it. This and the base are captured by reference, so both must be declared before the peer
    // and outlive it.
    std::atomic<PiClock::rep> offset{0};
    const auto base = PiClock::now();
    PiRpcTimings timings;
    timings.now = [&] { return base + PiClock::duration(offset.load()); };
    FakePi pi("silent", {}, pi_request("hello"), timings);
    // The clock is moved only after the startup query has gone out, so the startup time was taken
    // at offset 0.
    ASSERT_TRUE(pi.log().wait_for_received("get_state"));
    // Exactly 30 s after the start is still within the limit; the single clock tick added further
    // down is the first moment that counts as too late.
    offset = PiClock::duration(30s).count();
    EXPECT_EQ(outcome_text(pi.connection().poll_outcome()), "running");
    EXPECT_FALSE(pi.connection().is_failed());
    offset = PiClock::duration(30s).count() + 1;
    EXPECT_EQ(outcome_text(pi.connection().poll_outcome()),
              "Pi RPC initialization timed out; check executable and extensions");
    EXPECT_TRUE(pi.connection().is_failed());
    EXPECT_FALSE(pi.connection().needs_kill());
}

TEST(PiRpcConnection, PassesOnWhatItDoesNotActOnAndSkipsBlankLines) {
    FakePi pi("noise");
    EXPECT_EQ(pi.outcome(), "completed");
    ASSERT_TRUE(pi.log().wait_for_type("response", 3));  // get_state twice, prompt
    const auto types = types_of(pi.log().lines());
    // Bare JSON values pass through ahead of everything else. The blank lines need no check of
    // their own: one passed on would fail to parse in the output log and so fail the test.
    const std::vector<std::string> start(types.begin(), types.begin() + 2);
    EXPECT_EQ(start, (std::vector<std::string>{"7", "[1,2]"}));
}

TEST(PiRpcConnection, AcceptsALineOfExactlyFourMebibytes) {
    // 4 MiB is 4,194,304 bytes. Together with the "huge" scenario above, this pins the limit from
    // both sides: a line of that size is accepted, a longer one breaks the connection.
    FakePi pi("exact-frame");
    EXPECT_EQ(pi.outcome(), "completed");
}

TEST(PiRpcConnection, SteerWaitsForPisAcknowledgement) {
    FakePi refused("steer-refuse");
    ASSERT_TRUE(refused.log().wait_for_type("agent_start"));
    EXPECT_EQ(refused.connection().steer("more").error(),
              "Pi rejected the additional input; inspect its native response in Trace");
    // The input_queued record stands for Pi's acceptance, so a refusal must leave none, even
    // though the command itself did reach Pi.
    EXPECT_TRUE(refused.log().lines_of_type("runtime.input_queued").empty());
    EXPECT_EQ(refused.log().received("steer").at(0)["message"], "more");

    FakePi silent("steer-silent", {}, pi_request("hello"), short_limits());
    ASSERT_TRUE(silent.log().wait_for_type("agent_start"));
    // A missing acknowledgement is reported twice with different texts: to the caller of steer(),
    // who keeps the text, and as the failure of the turn, checked next.
    EXPECT_EQ(silent.connection().steer("more").error(),
              "Pi did not confirm acceptance of additional input; the connection was closed and the text was retained");
    EXPECT_EQ(silent.outcome(),
              "Pi did not acknowledge additional input within 5 seconds; its connection was closed without replaying "
              "that input");
    EXPECT_TRUE(silent.connection().needs_kill());
}

TEST(PiRpcConnection, SteerAcknowledgedAfterTheTurnSettledReopensIt) {
    FakePi pi("steer-late", {{"FAKE_END", "idle"}});
    ASSERT_TRUE(pi.log().wait_for_type("agent_start"));
    // The steer answer comes only after the run ended; until then the turn's
    // end is withheld, and the acknowledgement reopens the turn.
    auto steered = std::async(std::launch::async, [&] { return pi.connection().steer("more"); });
    ASSERT_TRUE(pi.log().wait_for_type("agent_end"));
    // Pi has ended its run, but a steering command is still open, so the turn must not be reported
    // as completed yet.
    EXPECT_EQ(outcome_text(pi.connection().poll_outcome()), "running");
    EXPECT_TRUE(steered.get());
    EXPECT_EQ(pi.outcome(), "completed");
    EXPECT_EQ(pi.log().lines_of_type("runtime.input_queued").at(0),
              Json::parse(R"({"behavior":"steer","type":"runtime.input_queued"})"));
    EXPECT_EQ(pi.log().received("get_state").size(), 3u);  // startup, after agent_end, after the reopening
}

TEST(PiRpcConnection, SteerNeedsARunningTurn) {
    FakePi pi("normal");
    EXPECT_EQ(pi.outcome(), "completed");
    EXPECT_EQ(pi.connection().steer("more").error(), "Pi has no active run to steer");
}

TEST(PiRpcConnection, AnswersOfAnEarlierTurnAreIgnored) {
    FakePi pi("stale");
    EXPECT_EQ(pi.outcome(), "completed");
    const std::string first_prompt = pi.log().received("prompt").at(0)["id"];
    ASSERT_TRUE(pi.connection().send_prompt(pi.harness.turn_for(pi_request("again"))));
    EXPECT_EQ(pi.outcome(), "completed");
    ASSERT_EQ(pi.log().received("prompt").size(), 2u);
    // Looks at the responses of both turns together: an answer to the first prompt must appear in
    // neither, because it is dropped and not passed on.
    for (const auto& response : pi.log().lines_of_type("response")) EXPECT_NE(response["id"], first_prompt);
    EXPECT_FALSE(pi.connection().is_failed());
}

TEST(PiRpcConnection, SendPromptRefusesWhileATurnRuns) {
    FakePi pi("open");
    ASSERT_TRUE(pi.log().wait_for_type("agent_start"));
    EXPECT_EQ(pi.connection().send_prompt(pi.harness.turn_for(pi_request("more"))).error(),
              "Pi already has an active run");
}

TEST(PiRpcConnection, SendPromptRefusesBeforePiReportedItsSession) {
    FakePi pi("silent");
    // Pi has received the query but does not answer it, so the connection has no session yet to
    // send a prompt to.
    ASSERT_TRUE(pi.log().wait_for_received("get_state"));
    EXPECT_EQ(pi.connection().send_prompt(pi.harness.turn_for(pi_request("more"))).error(),
              "Pi RPC connection is unavailable");
}

TEST(PiRpcConnection, InterruptAsksPiOnceAndSettlesOnItsAnswer) {
    FakePi pi("open");
    ASSERT_TRUE(pi.log().wait_for_type("agent_start"));
    pi.connection().interrupt();
    pi.connection().interrupt();
    // Three requests to stop in a row must lead to a single clear_queue and a single abort, as the
    // counts below show.
    pi.connection().close();
    EXPECT_EQ(pi.outcome(), "The current Pi run was interrupted.");
    // The abort is the last command written, so once it has been echoed the earlier ones are in
    // the log too and can be counted.
    ASSERT_TRUE(pi.log().wait_for_received("abort"));
    EXPECT_EQ(pi.log().received("clear_queue").size(), 1u);
    EXPECT_EQ(pi.log().received("abort").size(), 1u);
    const auto commands = pi.log().received();
    // The queue is cleared before the abort, so that steering input still queued in Pi does not
    // outlive the stopped turn.
    EXPECT_EQ(commands.at(commands.size() - 2)["type"], "clear_queue");
    EXPECT_EQ(commands.back()["type"], "abort");
    EXPECT_FALSE(pi.connection().is_failed());

    // Closing an idle connection writes nothing.
    const auto written = pi.log().received().size();
    pi.connection().close();
    pi.connection().interrupt();
    // Nothing can be waited for when nothing should happen, so a wrongly sent command gets 100 ms
    // to show up in the log.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pi.log().received().size(), written);

    // A fresh turn after the interrupted one.
    ASSERT_TRUE(pi.connection().send_prompt(pi.harness.turn_for(pi_request("again"))));
    // The new turn must not inherit the interruption of the last one. This peer leaves its runs
    // open, so "running" is the expected state.
    EXPECT_EQ(outcome_text(pi.connection().poll_outcome()), "running");
}

TEST(PiRpcConnection, InterruptDuringStartupSendsNoPrompt) {
    FakePi pi("normal");
    // The get_state answer may already be on its way; whichever comes first,
    // the stopped turn's prompt never reaches Pi.
    pi.connection().interrupt();
    EXPECT_EQ(pi.outcome(), "The current Pi run was interrupted.");
    ASSERT_TRUE(pi.log().wait_for_received("abort"));
    // The abort has been seen by now, and a prompt sent ahead of it would have been echoed first,
    // so an empty list is conclusive.
    EXPECT_TRUE(pi.log().received("prompt").empty());
}

Json confirm_dialog(const std::string& id) {
    return {{"id", id}, {"method", "confirm"}, {"title", "Run rm?"}, {"message", "rm -rf build"}};
}

TEST(PiRpcConnection, ConfirmDialogsBecomePermissionRequests) {
    // Each dialog has its own part: d1 is confirmed, d2 is answered without an option, and d3 is
    // left open until the interrupt.
    const Json dialogs = Json::array({confirm_dialog("d1"), confirm_dialog("d2"), confirm_dialog("d3")});
    FakePi pi("open", {{"FAKE_DIALOGS", write_json_compact(dialogs)}});
    ASSERT_TRUE(pi.log().wait_for_type("runtime.permission_requested", 3));
    EXPECT_EQ(write_json_compact(pi.log().lines_of_type("runtime.permission_requested").at(0)),
              R"({"options":[{"kind":"allow_once","name":"Confirm","optionId":"allow_once"},)"
              R"({"kind":"reject_once","name":"Cancel","optionId":"reject_once"}],"requestId":"d1",)"
              R"("source":"pi-extension-confirm","toolCall":{"rawInput":{"message":"rm -rf build"},)"
              R"("title":"Run rm?"},"type":"runtime.permission_requested"})");
    // The dialog is replaced by the permission request and not passed on beside it, so the page
    // sees a single question.
    EXPECT_TRUE(pi.log().lines_of_type("extension_ui_request").empty());

    auto& connection = pi.connection();
    // An option that was not offered is refused without using up the request, which is why d1 can
    // still be answered below.
    EXPECT_EQ(connection.respond_permission("d1", "allow_always").error(), "Unknown Pi confirmation option");
    EXPECT_EQ(connection.respond_permission("nope", "allow_once").error(),
              "Pi confirmation expired or was already answered");
    ASSERT_TRUE(connection.respond_permission("d1", "allow_once"));
    // No option counts as a refusal: Pi is told "confirmed": false, and the page's record has a
    // null optionId.
    ASSERT_TRUE(connection.respond_permission("d2", std::nullopt));
    EXPECT_EQ(connection.respond_permission("d1", "allow_once").error(),
              "Pi confirmation expired or was already answered");
    ASSERT_TRUE(pi.log().wait_for_received("extension_ui_response", 2));
    const auto answers = pi.log().received("extension_ui_response");
    EXPECT_EQ(write_json_compact(answers[0]), R"({"confirmed":true,"id":"d1","type":"extension_ui_response"})");
    EXPECT_EQ(write_json_compact(answers[1]), R"({"confirmed":false,"id":"d2","type":"extension_ui_response"})");
    const auto resolved = pi.log().lines_of_type("runtime.permission_resolved");
    EXPECT_EQ(write_json_compact(resolved.at(0)),
              R"({"optionId":"allow_once","requestId":"d1","type":"runtime.permission_resolved"})");
    EXPECT_EQ(write_json_compact(resolved.at(1)),
              R"({"optionId":null,"requestId":"d2","type":"runtime.permission_resolved"})");

    // Interrupting cancels what still waits, both towards Pi and the page.
    connection.interrupt();
    ASSERT_TRUE(pi.log().wait_for_received("abort"));
    EXPECT_EQ(write_json_compact(pi.log().received("extension_ui_response").at(2)),
              R"({"cancelled":true,"id":"d3","type":"extension_ui_response"})");
    EXPECT_EQ(write_json_compact(pi.log().lines_of_type("runtime.permission_resolved").at(2)),
              R"({"cancelled":true,"optionId":null,"requestId":"d3","type":"runtime.permission_resolved"})");
    // The turn being stopped is noticed before the request is looked up, hence a different message
    // from the one for a request already answered.
    EXPECT_EQ(connection.respond_permission("d3", "allow_once").error(), "This Pi run is no longer active");
    EXPECT_EQ(pi.outcome(), "The current Pi run was interrupted.");
}

TEST(PiRpcConnection, DialogsThePageCannotShowAreCancelled) {
    struct Case {
        std::string name;
        Json dialog;
        // These go into the request only; the fake peer's own command line does not change. The
        // connection reads from them whether a confirmation can be shown.
        std::vector<std::string> runtime_args;
        bool cancelled;  // else passed on unanswered
    };
    const std::vector<Case> cases = {
        {"select", {{"id", "x"}, {"method", "select"}, {"options", {"a"}}}, {}, true},
        {"input", {{"id", "x"}, {"method", "input"}}, {}, true},
        {"editor", {{"id", "x"}, {"method", "editor"}}, {}, true},
        {"confirm, read-only tools", confirm_dialog("x"), {"--tools", "read,grep"}, true},
        {"confirm, no tools", confirm_dialog("x"), {"--no-tools"}, true},
        {"confirm, tools list with a trailing comma", confirm_dialog("x"), {"--tools", "read,"}, false},
        {"notify", {{"id", "x"}, {"method", "notify"}, {"message", "hi"}}, {}, false},
        {"no method", {{"id", "x"}}, {}, false},
    };
    // Choice dialogs and text input are cancelled, as are confirmations when the tools are
    // switched off or limited to reading. A list with a trailing comma, "read,", does not count as
    // limited to reading, so that confirmation is shown.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Json dialogs = Json::array({row.dialog});
        FakePi pi("open", {{"FAKE_DIALOGS", write_json_compact(dialogs)}}, pi_request("hello", row.runtime_args));
        if (row.cancelled) {
            ASSERT_TRUE(pi.log().wait_for_received("extension_ui_response"));
            EXPECT_EQ(write_json_compact(pi.log().received("extension_ui_response").at(0)),
                      R"({"cancelled":true,"id":"x","type":"extension_ui_response"})");
            const auto unsupported = pi.log().lines_of_type("runtime.interaction_unsupported");
            ASSERT_EQ(unsupported.size(), 1u);
            EXPECT_EQ(unsupported[0],
                      (Json{{"type", "runtime.interaction_unsupported"}, {"method", row.dialog.value("method", "")},
                            {"requestId", "x"},
                            {"message", "This extension dialog is not supported by Veltrane and was cancelled"}}));
            EXPECT_TRUE(pi.log().lines_of_type("runtime.permission_requested").empty());
        } else if (row.dialog.value("method", "") == "confirm") {
            EXPECT_TRUE(pi.log().wait_for_type("runtime.permission_requested"));
        } else {
            ASSERT_TRUE(pi.log().wait_for_type("extension_ui_request"));
            // A notification, or a request without a method, is passed on as it came and gets no
            // answer.
            EXPECT_TRUE(pi.log().received("extension_ui_response").empty());
        }
        EXPECT_FALSE(pi.connection().is_failed());
    }
}

TEST(PiRpcConnection, DialogProtocolFaultsFailTheConnection) {
    Json too_many = Json::array();
    // Counts from 0 to 128 inclusive, which makes 129 dialogs. The first 128 become permission
    // requests, and the last one breaks the connection.
    for (int i = 0; i <= 128; ++i) too_many.push_back(confirm_dialog("d" + std::to_string(i)));
    FakePi crowded("open", {{"FAKE_DIALOGS", write_json_compact(too_many)}});
    EXPECT_EQ(crowded.outcome(), "Pi sent too many pending confirmation requests");
    EXPECT_EQ(crowded.log().lines_of_type("runtime.permission_requested").size(), 128u);

    // Without an id no answer could be matched to the dialog, so this is treated as a fault of the
    // connection rather than a dialog to cancel.
    FakePi anonymous("open", {{"FAKE_DIALOGS", R"([{"method":"confirm"}])"}});
    EXPECT_EQ(anonymous.outcome(), "Pi extension UI request lacks an ID");
    EXPECT_TRUE(anonymous.connection().is_failed());
}

TEST(PiRpcConnection, ConfirmAfterInterruptIsCancelledAtOnce) {
    FakePi pi("dialog-on-abort");
    ASSERT_TRUE(pi.log().wait_for_type("agent_start"));
    pi.connection().interrupt();
    // A dialog that arrives after the interrupt must neither hold up the turn's end nor reach the
    // page as a question.
    EXPECT_EQ(pi.outcome(), "The current Pi run was interrupted.");
    ASSERT_TRUE(pi.log().wait_for_received("extension_ui_response"));
    EXPECT_EQ(write_json_compact(pi.log().received("extension_ui_response").at(0)),
              R"({"cancelled":true,"id":"late","type":"extension_ui_response"})");
    // The same record is used as for dialogs that cannot be shown, here for a confirm that would
    // have been shown had the turn not been stopped.
    EXPECT_EQ(pi.log().lines_of_type("runtime.interaction_unsupported").at(0)["method"], "confirm");
    EXPECT_TRUE(pi.log().lines_of_type("runtime.permission_requested").empty());
}

}  // namespace
}  // namespace veltrane::testing
