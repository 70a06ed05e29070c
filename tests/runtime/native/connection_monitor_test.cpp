// The connection monitor, driven pass by pass at chosen instants of its
// clock, over a fake connection and a real child process, and the reader
// of the child's standard error.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "runtime/native/connection_monitor.hpp"
#include "runtime/native/native_test_support.hpp"

namespace veltrane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::RecordedTurn;
using Kind = core::RuntimeEventKind;

// Answers as told and counts what it was asked.
class ScriptedConnection final : public NativeConnection {
public:
    [[nodiscard]] std::expected<void, std::string> send_prompt(TurnHandle) override { return {}; }
    // An outcome is handed out once: the exchange puts TurnStillRunning back, so a later poll sees
    // a running turn until answer() is called again. The lock keeps the swap whole against
    // answer().
    NativeTurnOutcome poll_outcome() override {
        std::lock_guard lock(mutex);
        return std::exchange(outcome, TurnStillRunning{});
    }
    void interrupt() override { ++interrupts; }
    [[nodiscard]] std::expected<void, std::string> steer(std::string) override { return {}; }
    [[nodiscard]] std::expected<void, std::string> respond_permission(std::string,
                                                                      std::optional<std::string>) override {
        return {};
    }
    bool is_failed() override { return failed.load(); }
    // A true value asks the monitor for a kill without the polite steps, unlike is_failed(), which
    // leads to an ordinary close.
    bool needs_kill() override { return kill.load(); }
    void close() override { ++closes; }
    // True, the default here, allows SIGTERM soon after the close of an idle connection; false
    // makes it wait for the late step.
    bool terminate_after_close() override { return terminate.load(); }

    void answer(NativeTurnOutcome next) {
        std::lock_guard lock(mutex);
        outcome = std::move(next);
    }

    std::mutex mutex;
    NativeTurnOutcome outcome = TurnStillRunning{};
    std::atomic<bool> failed{false}, kill{false}, terminate{true};
    std::atomic<int> interrupts{0}, closes{0};
};

// exec replaces the shell with sleep, so SIGTERM hits the process the monitor knows and ends it,
// with no child of the shell left behind.
constexpr const char* kObedient = "exec sleep 600";
// The empty trap makes the shell ignore SIGTERM, and the sleeps it starts inherit that, so it
// takes SIGKILL to end it. The short sleeps keep what may remain after the kill brief.
constexpr const char* kIgnoresTerm = "trap '' TERM; while :; do sleep 0.05; done";

// A connection entry in its table with its turn running, and its monitor,
// whose passes the test runs at t0 + an offset.
struct MonitorBench {
    // Builds the state of a connection in the middle of a turn. A given recorder replaces the one
    // of RecordedTurn, and events then go to that recorder's own sink, so outcomes() does not see
    // them.
    explicit MonitorBench(const char* child_script, std::shared_ptr<TraceRecorder> recorder_override = nullptr) {
        core::SpawnOptions options;
        options.program = "/bin/sh";
        options.args = {"-c", child_script};
        auto spawned = core::ChildProcess::spawn(options);
        if (!spawned) throw std::runtime_error("cannot start the child");
        child = std::move(*spawned);
        recorder = recorder_override ? recorder_override : turn.recorder;
        live_turn = std::make_shared<LiveTurn>(child, connection);
        // The key "r1:m1" is used again in the entry's ActiveNativeTurn, so that ending the turn
        // can find and remove this live turn.
        insert_live_turn(**live_turns->lock(), "r1:m1", live_turn);
        auto routed = std::make_shared<const Turn>(Turn{turn.turn->request, recorder});
        entry = std::make_shared<NativeConnectionEntry>("task1", "m1", connection, new_turn_route(std::move(routed)),
                                                        ActiveNativeTurn{"r1:m1", std::nullopt, live_turn, recorder},
                                                        child);
        (*table->lock())->emplace("fingerprint", entry);
        // The fingerprint has to equal the key under which the entry was put in the table, since
        // the clean-up takes the entry out again. No stdout reader is given; the monitor gets the
        // real child's standard error.
        monitor = std::make_unique<ConnectionMonitor>(MonitorInputs{
            .fingerprint = "fingerprint",
            .child = child,
            .stderr_route = entry->stderr_route,
            .live_turns = live_turns,
            .entry = entry,
            .stdout_reader = {},
            .table = table,
            .stderr_pipe = child->take_stderr(),
        });
    }

    // True means that the monitor has more to do, false that the connection was cleaned up. Time
    // is the offset alone, so passes minutes apart run without waiting.
    bool pass_at(std::chrono::milliseconds offset) { return monitor->pass(t0 + offset); }
    bool has_turn() { return (*entry->turn.lock())->has_value(); }
    bool in_table() { return (*table->lock())->contains("fingerprint"); }
    std::size_t live_turn_count() { return (*live_turns->lock())->size(); }
    // Whether the child ended (without reaping it) within a short while.
    std::optional<core::ExitStatus> ends_soon(std::chrono::milliseconds within = 300ms) {
        // This wait runs on the real clock, because the child is a real process that the chosen
        // offsets do not move. With the default 300 ms it serves to show that no signal has ended
        // the child.
        return child->wait_exit_until(std::chrono::steady_clock::now() + within);
    }
    // Drops output and start events and keeps the rest, so its size shows how often a turn's end
    // was reported.
    std::vector<RuntimeEvent> outcomes() const {
        std::vector<RuntimeEvent> found;
        for (auto& event : turn.events()) {
            if (event.kind != Kind::stdout_ && event.kind != Kind::stderr_ && event.kind != Kind::started) {
                found.push_back(event);
            }
        }
        return found;
    }

    RecordedTurn turn;
    std::shared_ptr<TraceRecorder> recorder;
    std::shared_ptr<ScriptedConnection> connection = std::make_shared<ScriptedConnection>();
    std::shared_ptr<core::ChildProcess> child;
    std::shared_ptr<LiveTurns> live_turns = std::make_shared<LiveTurns>();
    std::shared_ptr<NativeConnectionTable> table = std::make_shared<NativeConnectionTable>();
    std::shared_ptr<LiveTurn> live_turn;
    std::shared_ptr<NativeConnectionEntry> entry;
    std::unique_ptr<ConnectionMonitor> monitor;
    const MonitorClock::TimePoint t0 = std::chrono::steady_clock::now();
};

TEST(ConnectionMonitor, AnOutcomeEndsTheTurnOnceAndLeavesTheConnectionIdle) {
    MonitorBench bench(kObedient);
    ASSERT_TRUE(bench.pass_at(0ms));
    EXPECT_TRUE(bench.has_turn());
    bench.connection->answer(TurnCompleted{});
    // One pass takes the outcome and ends the turn everywhere: in the entry, in the table of live
    // turns, in the finished flag and in the route, whose turn_active goes false.
    ASSERT_TRUE(bench.pass_at(25ms));
    EXPECT_FALSE(bench.has_turn());
    EXPECT_EQ(bench.live_turn_count(), 0u);
    EXPECT_TRUE(**bench.live_turn->finished.lock());
    EXPECT_FALSE(bench.entry->stderr_route.turn_active->load());
    ASSERT_EQ(bench.outcomes().size(), 1u);
    EXPECT_EQ(bench.outcomes()[0].kind, Kind::completed);
    EXPECT_EQ(bench.outcomes()[0].text, "Native Agent turn completed");
    // Idle: not polled, not closed.
    bench.connection->answer(TurnFailed{"never reported"});
    ASSERT_TRUE(bench.pass_at(50ms));
    EXPECT_EQ(bench.outcomes().size(), 1u);
    EXPECT_EQ(bench.connection->closes.load(), 0);
}

TEST(ConnectionMonitor, PicksTheTurnsFinalEventByPrecedence) {
    struct Case {
        std::string name;
        bool trace_failed;
        bool stopping;
        NativeTurnOutcome outcome;
        Kind kind;
        std::string text;
    };
    // The first case sets a failed trace, a stop and a completed outcome together, and the trace
    // wins. The second sets a stop against a failure, and the stop wins. Without either, the
    // outcome decides, and a failure passes on its own text.
    const std::vector<Case> cases = {
        {"trace failed beats everything", true, true, TurnCompleted{}, Kind::failed,
         "Native turn stopped because its trace could not be saved"},
        {"stopping beats the outcome", false, true, TurnFailed{"tool error"}, Kind::stopped,
         "Native turn interrupted; conversation retained"},
        {"completed", false, false, TurnCompleted{}, Kind::completed, "Native Agent turn completed"},
        {"failed keeps its text", false, false, TurnFailed{"tool error"}, Kind::failed, "tool error"},
    };
    for (const Case& c : cases) {
        veltrane::testing::EventLog log;
        auto recorder = std::make_shared<TraceRecorder>(
            testing::recorder_request(), log.sink(),
            // Without a file every append fails, which marks the trace failed.
            c.trace_failed ? core::UniqueFd() : core::UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
        MonitorBench bench(kObedient, recorder);
        // The append has to come before the pass, because it is the failed write that marks the
        // trace as failed.
        if (c.trace_failed) recorder->append_trace_event(Kind::stdout_, "lost");
        bench.live_turn->stopping.store(c.stopping);
        bench.connection->answer(c.outcome);
        ASSERT_TRUE(bench.pass_at(0ms)) << c.name;
        const auto emitted = log.events();
        ASSERT_FALSE(emitted.empty()) << c.name;
        // The last event is the one compared, since other events may come before the turn's final
        // one in the same log.
        EXPECT_EQ(emitted.back().kind, c.kind) << c.name;
        EXPECT_EQ(emitted.back().text, c.text) << c.name;
        // A failed trace interrupts the agent just as a stop does, even when the outcome is picked
        // up in the same pass.
        EXPECT_EQ(bench.connection->interrupts.load(), c.trace_failed || c.stopping ? 1 : 0) << c.name;
    }
}

TEST(ConnectionMonitor, InterruptsAStoppingTurnOnceAndClosesAfterTwoSecondsWithoutOutcome) {
    MonitorBench bench(kObedient);
    bench.live_turn->stopping.store(true);
    // The first pass that sees the stop sends the interrupt and starts the two-second wait; later
    // passes must not interrupt again.
    ASSERT_TRUE(bench.pass_at(0ms));
    ASSERT_TRUE(bench.pass_at(1000ms));
    // At exactly 2000 ms nothing happens yet: the limit has to be exceeded, so the close comes at
    // 2001 ms.
    ASSERT_TRUE(bench.pass_at(2000ms));
    EXPECT_EQ(bench.connection->interrupts.load(), 1);
    EXPECT_FALSE(bench.entry->closing.load());
    EXPECT_EQ(bench.connection->closes.load(), 0);

    ASSERT_TRUE(bench.pass_at(2001ms));
    EXPECT_TRUE(bench.entry->closing.load());
    EXPECT_EQ(bench.connection->closes.load(), 1);  // a turn is still routed: no repeated close
    ASSERT_TRUE(bench.pass_at(2026ms));
    EXPECT_EQ(bench.connection->closes.load(), 1);

    // The turn is still routed to it, so SIGTERM waits for the late step.
    ASSERT_TRUE(bench.pass_at(4001ms));
    EXPECT_FALSE(bench.ends_soon());
    // Closing began at 2001 ms and the late SIGTERM needs more than 2000 ms after that: 4001 is
    // exactly 2000 and too early, 4002 is past it.
    ASSERT_TRUE(bench.pass_at(4002ms));
    const auto ended = bench.ends_soon(10s);
    ASSERT_TRUE(ended);
    // For a child ended by a signal, value holds the signal number, which tells SIGTERM from the
    // later SIGKILL.
    EXPECT_EQ(ended->value, SIGTERM);

    EXPECT_FALSE(bench.pass_at(4027ms));  // the child is gone: clean-up
    const auto outcomes = bench.outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    // The turn ends as stopped, not failed, although the connection was lost, because the
    // user-side stop was set before the close.
    EXPECT_EQ(outcomes[0].kind, Kind::stopped);
    EXPECT_EQ(outcomes[0].text, "Native connection closed after interrupt timeout");
    EXPECT_FALSE(bench.in_table());
    EXPECT_TRUE(**bench.entry->closed.lock());
    EXPECT_EQ(bench.live_turn_count(), 0u);
    // The final pass also collects the child's exit status, so no zombie process is left.
    EXPECT_TRUE(bench.child->reaped());
}

TEST(ConnectionMonitor, ClosesAnIdleConnectionOnlyAfterMoreThanThreeHundredSeconds) {
    MonitorBench bench(kObedient);
    // Ending the turn in the pass at 0 ms makes the connection idle and starts the 300-second
    // count.
    bench.connection->answer(TurnCompleted{});
    ASSERT_TRUE(bench.pass_at(0ms));
    // Exactly 300 s is still within the limit; one millisecond more closes the connection.
    ASSERT_TRUE(bench.pass_at(300s));
    EXPECT_FALSE(bench.entry->closing.load());
    EXPECT_EQ(bench.connection->closes.load(), 0);
    ASSERT_TRUE(bench.pass_at(300s + 1ms));
    EXPECT_TRUE(bench.entry->closing.load());
    EXPECT_EQ(bench.connection->closes.load(), 2);  // the first close, and the idle repeat
}

// Closing an idle connection whose adapter allows an early SIGTERM:
// SIGTERM after more than 150 ms, SIGKILL more than 900 ms after that.
TEST(ConnectionMonitor, WalksTheLadderFromCloseToSigkillForAnAgentThatIgnoresSigterm) {
    for (const char* script : {kObedient, kIgnoresTerm}) {
        MonitorBench bench(script);
        bench.connection->answer(TurnCompleted{});
        ASSERT_TRUE(bench.pass_at(0ms));
        bench.entry->closing.store(true);  // as stop-all does
        ASSERT_TRUE(bench.pass_at(10ms));
        // The same pass makes the first close and, with no turn routed any more, the repeated one.
        EXPECT_EQ(bench.connection->closes.load(), 2);
        // The close was seen at 10 ms, so at 160 ms exactly 150 ms have passed, which is not yet
        // more than 150. The pass at 161 ms sends SIGTERM.
        ASSERT_TRUE(bench.pass_at(160ms));
        EXPECT_FALSE(bench.ends_soon()) << script;
        ASSERT_TRUE(bench.pass_at(161ms));
        // This compares pointers, not text, which works because the loop runs over these same
        // constants.
        if (script == kObedient) {
            const auto ended = bench.ends_soon(10s);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended->value, SIGTERM);
            EXPECT_FALSE(bench.pass_at(186ms));
            continue;
        }
        EXPECT_FALSE(bench.ends_soon()) << "SIGTERM is ignored";
        // SIGTERM went out at 161 ms, so 1061 is exactly 900 ms later and still too early; SIGKILL
        // follows at 1062.
        ASSERT_TRUE(bench.pass_at(1061ms));
        EXPECT_FALSE(bench.ends_soon());
        ASSERT_TRUE(bench.pass_at(1062ms));
        const auto ended = bench.ends_soon(10s);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ended->value, SIGKILL);
        EXPECT_FALSE(bench.pass_at(1087ms));
        EXPECT_FALSE(bench.in_table());
        EXPECT_EQ(bench.outcomes().size(), 1u);  // only the completed turn
    }
}

TEST(ConnectionMonitor, WithoutEarlyTerminationSigtermWaitsTwoSeconds) {
    MonitorBench bench(kObedient);
    // The connection is as idle as in the ladder test, so the longer wait below comes from this
    // answer alone.
    bench.connection->terminate.store(false);
    bench.connection->answer(TurnCompleted{});
    ASSERT_TRUE(bench.pass_at(0ms));
    bench.entry->closing.store(true);
    ASSERT_TRUE(bench.pass_at(0ms));
    // Closing began at 0 ms. The 150 ms step is long past here, but without permission for it
    // SIGTERM holds until more than 2000 ms have gone by.
    ASSERT_TRUE(bench.pass_at(2000ms));
    EXPECT_FALSE(bench.ends_soon());
    ASSERT_TRUE(bench.pass_at(2001ms));
    ASSERT_TRUE(bench.ends_soon(10s));
}

TEST(ConnectionMonitor, KillsAtOnceWhenTheConnectionAsksForIt) {
    // With a child that ignores SIGTERM, ending within a single pass proves that SIGKILL was used
    // without the usual waits.
    MonitorBench bench(kIgnoresTerm);
    bench.connection->kill.store(true);
    EXPECT_FALSE(bench.pass_at(0ms));  // killed and reaped in the pass, then cleaned up
    EXPECT_EQ(bench.connection->closes.load(), 0);
    ASSERT_TRUE(bench.child->reaped());
    // The pass has already reaped the child; asking again gives the same exit status.
    EXPECT_EQ(bench.child->reap().value, SIGKILL);
    const auto outcomes = bench.outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    // The turn was still running and nobody had asked it to stop, so it is reported as failed.
    EXPECT_EQ(outcomes[0].kind, Kind::failed);
    EXPECT_EQ(outcomes[0].text,
              "Native Agent connection disconnected before completing this turn; input was not replayed");
    EXPECT_FALSE(bench.in_table());
}

TEST(ConnectionMonitor, AFailedConnectionIsClosed) {
    MonitorBench bench(kObedient);
    // The turn is ended first, so the close below is due to the failure and not to a turn that
    // waits for its outcome.
    bench.connection->answer(TurnCompleted{});
    ASSERT_TRUE(bench.pass_at(0ms));
    bench.connection->failed.store(true);
    ASSERT_TRUE(bench.pass_at(25ms));
    EXPECT_TRUE(bench.entry->closing.load());
    // The count is left open above one because an idle connection may get the repeated close in
    // the same pass.
    EXPECT_GE(bench.connection->closes.load(), 1);
}

// stderr arrives in two reads; the route's turn flag decides what is kept.
TEST(ReadStderrLines, KeepsCharactersWholeAndDropsWhatArrivesBetweenTurns) {
    RecordedTurn turn;
    TurnRoute route = new_turn_route(turn.turn);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    core::UniqueFd read_end(fds[0]), write_end(fds[1]);
    core::OutputDrain drain;
    // The drain is never begun, so the reader ends when the write end is closed further down.
    std::thread reader([&] { read_stderr_lines(route, std::move(read_end), drain); });

    auto stderr_texts = [&] {
        std::vector<std::string> texts;
        for (const auto& event : turn.events()) texts.push_back(event.text);
        return texts;
    };
    // Waiting between the writes keeps them in separate reads. Two writes lying in the pipe
    // together could be read as one, and the text would then be cut into other events.
    auto wait_for_events = [&](std::size_t count) {
        veltrane::testing::eventually([&] { return stderr_texts().size() >= count; }, 10s);
    };
    auto write = [&](std::string_view bytes) {
        ASSERT_EQ(::write(write_end.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    // One read gives two events: the finished line and the rest "tw", which is passed on without
    // waiting for its newline.
    write("one\ntw");
    wait_for_events(2);
    // "o " goes out at once, while the first two bytes of the euro sign are held back. The next
    // write brings the third byte, and the whole sign is emitted with its newline.
    write("o \xE2\x82");  // ends inside a character
    wait_for_events(3);
    write("\xAC\n");
    wait_for_events(4);
    // The flag is cleared after the fourth event has arrived and before the next write, so that it
    // affects the last line and nothing before it.
    route.turn_active->store(false);
    write("between turns\n");
    // Closing the pipe gives the reader its end of stream. After the join no further event can
    // come, so the missing last line was dropped and is not just late.
    write_end.reset();
    reader.join();
    EXPECT_EQ(stderr_texts(), (std::vector<std::string>{"one\n", "tw", "o ", "\xE2\x82\xAC\n"}));
    for (const auto& event : turn.events()) EXPECT_EQ(event.kind, Kind::stderr_);
}

}  // namespace
}  // namespace veltrane::runtime
