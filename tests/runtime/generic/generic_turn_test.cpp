/*
 * Runs agents that take one process per turn, with a shell script as the prompt, and checks the
 * events they lead to: a start, pieces of output, then one outcome. Except for the last, the turn
 * tests go through TurnBench, which starts the turn and collects its events; they wait for the
 * outcome before they judge the output, since the turn runs alongside the test. The last test
 * builds a GenericTurn by hand and runs it on its own thread of control, because it needs a trace
 * that cannot be written. Files in the work directory carry process ids from the scripts to the
 * tests.
 */
#include "runtime/generic/generic_turn.hpp"

#include <fcntl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "runtime/generic/generic_output.hpp"
#include "runtime/turn_test_support.hpp"

namespace veltrane::runtime {
namespace {

using namespace testing;
using veltrane::testing::process_has_ended;
using Kind = RuntimeEventKind;

// Just the two fields the expected lists can predict; event ids are left out.
struct Piece {
    Kind kind;
    std::string text;
};

// The events of the member after `started` and before the outcome.
std::vector<Piece> output_of(const std::vector<RuntimeEvent>& events) {
    std::vector<Piece> pieces;
    for (const auto& event : events) {
        // The choice is made by kind, not by position, so the start and outcome events fall away
        // and the order of arrival across both streams stays.
        if (event.kind == Kind::stdout_ || event.kind == Kind::stderr_) pieces.push_back({event.kind, event.text});
    }
    return pieces;
}

// Where the output is cut into pieces can depend on how the reads fall, so tests that cannot
// predict the cuts compare one stream's whole text instead.
std::string joined(const std::vector<Piece>& pieces, Kind kind) {
    std::string text;
    for (const auto& piece : pieces) {
        if (piece.kind == kind) text += piece.text;
    }
    return text;
}

// The prefix is the number of bytes that can be turned into text now; the rest waits for the next
// read. For "a" and the first two bytes of the euro sign it is 1, so two bytes wait. Bytes that no
// later byte could complete must not wait, or they would be held for nothing: after E0 a second
// byte of 80 is already invalid, so all 3 bytes pass.
TEST(CompleteOutputPrefix, HoldsBackOnlyAnUnfinishedLastCharacter) {
    struct Case {
        std::string bytes;
        std::size_t prefix;
    };
    const Case cases[] = {
        {"", 0},
        {"ab\n", 3},
        {"a\xC3", 1},                  // first byte of é
        {"a\xC3\xA9", 3},              // é complete
        {"a\xE2\x82", 1},              // two bytes of €
        {"a\xF0\x9F\x98", 1},          // three bytes of a four-byte emoji
        {"a\xF0\x9F\x98\x80", 5},      // the emoji complete
        {"a\xE0\x80", 3},              // can never become valid: not held back
        {"a\xFF", 2},                  // not a lead byte at all
        {"\x80\x80\x80", 3},           // stray continuation bytes
    };
    for (const auto& [bytes, prefix] : cases) {
        EXPECT_EQ(complete_output_prefix(bytes), prefix) << ::testing::PrintToString(bytes);
    }
}

TEST(GenericTurn, OutputBecomesLinePiecesThenTheOutcome) {
    struct Case {
        std::string script;
        std::vector<Piece> output;
        Kind outcome;
        std::string text;
        std::optional<std::int32_t> exit_code;
    };
    // A last line without a newline still becomes a piece. Death by a signal leaves no exit code,
    // only the signal in the text. The byte 377 (octal) is invalid in UTF-8 and is recorded as the
    // replacement character, EF BF BD.
    const Case cases[] = {
        {"printf 'a\\nb'", {{Kind::stdout_, "a\n"}, {Kind::stdout_, "b"}}, Kind::completed, "Runtime completed", 0},
        {"echo oops >&2; exit 3", {{Kind::stderr_, "oops\n"}}, Kind::failed, "Runtime exited with exit status: 3", 3},
        {"kill -9 $$", {}, Kind::failed, "Runtime exited with signal: 9 (SIGKILL)", std::nullopt},
        {"printf '\\377ok\\n'", {{Kind::stdout_, "\xEF\xBF\xBDok\n"}}, Kind::completed, "Runtime completed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A new bench for each case keeps the events and traces apart, as all cases use the same
        // run and member.
        TurnBench bench;
        const auto request = agent_request("run-1", "m1", c.script, bench.work.path());
        ASSERT_TRUE(bench.start(request).has_value());
        auto outcome = bench.wait_for_outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.outcome);
        EXPECT_EQ(outcome->text, c.text);
        EXPECT_EQ(outcome->exit_code, c.exit_code);

        const auto events = bench.log.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, Kind::started);
        EXPECT_EQ(events.front().text, "Fake Agent process started");
        // The outcome has to be the last event; output recorded after it would show up here.
        EXPECT_EQ(events.back().id, outcome->id);
        const auto output = output_of(events);
        // Stops the test on a mismatch, because the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(output.size(), c.output.size());
        for (std::size_t i = 0; i < output.size(); ++i) {
            EXPECT_EQ(output[i].kind, c.output[i].kind);
            EXPECT_EQ(output[i].text, c.output[i].text);
        }
        // The trace holds the same events, line for line, in the same order.
        const auto lines = bench.trace_lines(request);
        ASSERT_EQ(lines.size(), events.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], core::runtime_event_to_json(events[i]));
        EXPECT_EQ(bench.live_turns(), 0u);
    }
}

TEST(GenericTurn, ACharacterSplitAcrossWritesIsRecordedWhole) {
    TurnBench bench;
    // The euro sign's first byte, a pause long enough for the reader to take
    // it alone, then the rest.
    ASSERT_TRUE(bench.start(agent_request("run-1", "m1", "printf 'x\\342'; sleep 0.3; printf '\\202\\254y\\n'",
                                          bench.work.path())));
    ASSERT_TRUE(bench.wait_for_outcome());
    const auto output = output_of(bench.log.events());
    EXPECT_EQ(joined(output, Kind::stdout_), "x\xE2\x82\xACy\n");
    // Decoding the first byte on its own would leave a replacement character in some piece, even
    // if the pieces were joined later.
    for (const auto& piece : output) EXPECT_EQ(piece.text.find("\xEF\xBF\xBD"), std::string::npos) << piece.text;
}

TEST(GenericTurn, LongOutputKeepsEveryByteInOrder) {
    TurnBench bench;
    // 3000 numbered lines, some longer than one read.
    ASSERT_TRUE(bench.start(agent_request(
        "run-1", "m1", "i=0; while [ $i -lt 3000 ]; do echo \"line $i\"; i=$((i+1)); done; head -c 10000 /dev/zero | tr '\\0' x",
        bench.work.path())));
    auto outcome = bench.wait_for_outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, "Runtime completed");
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "line " + std::to_string(i) + "\n";
    // The run of x has no newline, so it must be recorded without waiting for a line end.
    expected += std::string(10000, 'x');
    const auto output = output_of(bench.log.events());
    const std::string got = joined(output, Kind::stdout_);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    // A piece can be longer than one read by the bytes held back from the read before, and an
    // unfinished UTF-8 character has at most 3.
    for (const auto& piece : output) EXPECT_LE(piece.text.size(), kOutputReadSize + 3);
}

TEST(GenericTurn, OutputLeftInThePipeAtExitIsRecordedHoweverLongItTakes) {
    TurnBench bench;
    // 1500 lines fit in the pipe at once; the agent is gone long before they
    // are recorded, and recording them takes longer than the drain limit.
    bench.log.slow_down(3ms);
    // The script prints 13,890 bytes, well below the usual 64 KiB of a Linux pipe, so it can exit
    // without waiting for the reader. At 3 ms for each line, recording takes about 4.5 seconds.
    ASSERT_TRUE(bench.start(agent_request(
        "run-1", "m1", "i=0; while [ $i -lt 1500 ]; do echo \"line $i\"; i=$((i+1)); done", bench.work.path())));
    ASSERT_TRUE(bench.wait_for_outcome("m1", 120s));
    std::string expected;
    for (int i = 0; i < 1500; ++i) expected += "line " + std::to_string(i) + "\n";
    const std::string got = joined(output_of(bench.log.events()), Kind::stdout_);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST(GenericTurn, StopTerminatesTheGroupAndEscalatesToKill) {
    struct Case {
        std::string script;
        // The agent that ignores SIGTERM can only be ended by SIGKILL and so has no exit code. The
        // other one exits from its trap with 143, the shell's 128 + 15 for SIGTERM.
        std::optional<std::int32_t> exit_code;
    };
    // The agent reports its group's pids and that of a command it started in
    // a session of its own that ignores SIGTERM (as a tool's detached spawn
    // may), then waits; one agent traps SIGTERM and exits 143.
    const std::string agent =
        "sleep 60 & echo $! > pids; echo $$ >> pids; "
        "setsid sh -c 'trap \"\" TERM; echo $$ > detached; while :; do sleep 0.05; done' & "
        "while [ ! -s detached ]; do sleep 0.01; done; cat detached >> pids; echo ready; while :; do sleep 0.05; done";
    const Case cases[] = {
        {"trap '' TERM; " + agent, std::nullopt},
        {"trap 'exit 143' TERM; " + agent, 143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TurnBench bench;
        const auto request = agent_request("run-1", "m1", c.script, bench.work.path());
        ASSERT_TRUE(bench.start(request));
        // "ready" is the first thing on stdout and is printed after the last id is written, so the
        // pids file is complete from here on.
        ASSERT_TRUE(bench.log.wait_for(Kind::stdout_));
        const std::string pids = veltrane::testing::read_file(bench.work.path() / "pids");

        {
            // Setting the flag is all it takes to ask for a stop. The inner block releases the
            // table before the wait, because the ending turn needs the lock to take its entry out.
            auto table = bench.manager.live_turns->lock();
            ASSERT_EQ((*table)->size(), 1u);
            (*table)->begin()->second->stopping.store(true);
        }
        auto outcome = bench.wait_for_outcome();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, Kind::stopped);
        EXPECT_EQ(outcome->text, "Runtime stopped");
        EXPECT_EQ(outcome->exit_code, c.exit_code);
        // Three ids are listed: the background sleep, the agent's shell and the detached command.
        // The last has its own session, so a signal to the agent's group does not reach it, yet it
        // must be gone as well.
        std::istringstream listed(pids);
        for (int pid; listed >> pid;) {
            EXPECT_TRUE(process_has_ended(pid)) << pid;
            ::kill(pid, SIGKILL);  // nothing left behind when it failed
        }
    }
}

TEST(GenericTurn, WhatTheAgentLeftInItsGroupIsKilledAndNotWaitedFor) {
    TurnBench bench;
    ASSERT_TRUE(bench.start(
        agent_request("run-1", "m1", "sleep 60 & echo $! > bg; echo done", bench.work.path())));
    // The limit is half of the 60 seconds that the background sleep lasts, so a turn that waited
    // for it would fail here.
    auto outcome = bench.wait_for_outcome("m1", 30s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::completed);
    EXPECT_TRUE(process_has_ended(veltrane::testing::read_pid_file(bench.work.path() / "bg")));
}

TEST(GenericTurn, ADetachedGrandchildHoldingThePipeDoesNotKeepTheTurnAlive) {
    TurnBench bench;
    // setsid puts the grandchild outside the agent's group; it keeps stdout open.
    ASSERT_TRUE(bench.start(agent_request(
        "run-1", "m1", "setsid sh -c 'echo $$ > detached; sleep 60' & echo started; while [ ! -s detached ]; do sleep 0.01; done",
        bench.work.path())));
    auto outcome = bench.wait_for_outcome("m1", 30s);
    ASSERT_TRUE(outcome) << "the turn did not end while a detached process held its output";
    EXPECT_EQ(outcome->kind, Kind::completed);
    // Output from before the agent's exit is kept even though the pipe never reaches its end.
    EXPECT_EQ(joined(output_of(bench.log.events()), Kind::stdout_), "started\n");
    const int detached = veltrane::testing::read_pid_file(bench.work.path() / "detached");
    ::kill(detached, SIGKILL);
}

TEST(GenericTurn, AFailedTraceStopsTheTurnAndSaysSo) {
    veltrane::testing::TempDir work;
    EventLog log;
    auto live_turns = std::make_shared<LiveTurns>();
    const auto request = agent_request("run-1", "m1", "echo hello; sleep 60", work.path());
    core::SpawnOptions options;
    options.program = scripted_agent().string();
    options.args = {request.prompt};
    auto child = core::ChildProcess::spawn(options);
    ASSERT_TRUE(child);

    GenericTurn turn;
    turn.key = "run-1:m1";
    // The streams have to be taken before the child is moved into the turn below, which leaves the
    // local pointer empty.
    turn.stdout_stream = (*child)->take_stdout();
    turn.stderr_stream = (*child)->take_stderr();
    turn.child = std::move(*child);
    // Every append to /dev/full fails.
    turn.recorder = std::make_shared<TraceRecorder>(request, log.sink(), core::UniqueFd(::open("/dev/full", O_WRONLY)));
    turn.live_turn = std::make_shared<LiveTurn>(turn.child);
    turn.live_turn->stopping.store(true);  // a stop too: the trace failure still decides the text
    turn.live_turns = live_turns;
    insert_live_turn(**live_turns->lock(), turn.key, turn.live_turn);
    // The turn is moved into the call below, so this second owner is needed to look at `finished`
    // afterwards.
    auto live_turn = turn.live_turn;

    // This first append already fails, so the trace is broken before the turn begins to run.
    turn.recorder->append_trace_event(Kind::started, "started");
    // Returns once the turn has ended, so no waiting is needed below. The agent would sleep for 60
    // seconds if the turn did not stop it.
    run_generic_turn(std::move(turn));

    const auto events = log.events();
    ASSERT_FALSE(events.empty());
    // The listener still gets the outcome although the trace cannot hold it, and it is a failure,
    // not the "stopped" that the flag alone would give.
    EXPECT_EQ(events.back().kind, Kind::failed);
    EXPECT_EQ(events.back().text, "Runtime stopped because its trace could not be saved");
    // Both ends of the bookkeeping must happen on this path too: the entry leaves the table, and
    // whoever waits on `finished` is released.
    EXPECT_TRUE((*live_turns->lock())->empty());
    EXPECT_TRUE(**live_turn->finished.lock());
}

}  // namespace
}  // namespace veltrane::runtime
