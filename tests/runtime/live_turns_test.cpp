// Admission, the startup reservation, the lifecycle gate, and the commands
// that read or flag the table of live turns.
#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/admission.hpp"
#include "runtime/exit_turns.hpp"
#include "runtime/lifecycle_gate.hpp"
#include "runtime/turn_control.hpp"
#include "runtime/turn_test_support.hpp"

namespace veltrane::runtime {
namespace {

using namespace testing;

StartRequest request_for(const std::string& run_id, const std::string& member_id) {
    return agent_request(run_id, member_id, "true", "/");
}

// Looks up a turn by its key, the run ID and member ID joined by a colon, and gives null when it
// is missing. The returned shared_ptr keeps the turn alive after its entry is removed, which lets
// a test read its flags later.
std::shared_ptr<LiveTurn> entry(RuntimeManager& manager, const std::string& key) {
    auto table = manager.live_turns->lock();
    auto found = (*table)->find(key);
    return found == (*table)->end() ? nullptr : found->second;
}

// The guard from lock() is a temporary that lives to the end of the expression, so the flag is
// copied while still locked.
bool is_finished(LiveTurn& turn) { return **turn.finished.lock(); }

// Stands in for a native connection without a process behind it: sends succeed, the turn keeps
// running, and interrupts and permission answers are recorded for the tests to read.
class FakeConnection : public NativeConnection {
public:
    [[nodiscard]] std::expected<void, std::string> send_prompt(TurnHandle) override { return {}; }
    NativeTurnOutcome poll_outcome() override { return TurnStillRunning{}; }
    void interrupt() override { ++interrupts; }
    [[nodiscard]] std::expected<void, std::string> steer(std::string) override { return {}; }
    [[nodiscard]] std::expected<void, std::string> respond_permission(std::string request_id,
                                                                      std::optional<std::string> option_id) override {
        answers.emplace_back(std::move(request_id), std::move(option_id));
        return {};
    }
    bool is_failed() override { return failed; }
    bool needs_kill() override { return false; }
    void close() override {}
    bool terminate_after_close() override { return true; }

    std::atomic<int> interrupts{0};
    bool failed = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> answers;
};

// Where a request breaks more than one rule, the message shows which check comes first: shutdown
// wins over a busy member, and a bad identifier or a busy member wins over a full table. The table
// is full at 16 turns.
TEST(Admission, RefusesInTheOrderOfItsChecks) {
    RuntimeManager manager;
    std::vector<StartupReservation> held;  // the entries stay while these live
    for (int i = 0; i < 15; ++i) {
        auto admitted = admit_turn(manager, request_for("run-a", "m" + std::to_string(i)));
        ASSERT_TRUE(admitted);
        admitted->turn().stopping.store(i % 2 == 0);  // stopping turns count too
        // The move is what keeps the entry. A reservation left in admitted would be released at
        // the end of the pass, and the table would not fill up.
        held.push_back(std::move(*admitted));
    }
    auto sixteenth = admit_turn(manager, request_for("run-b", "m0"));  // same member, another run
    ASSERT_TRUE(sixteenth);

    // The dot makes the runtime ID invalid. The table is already full, yet the identifier is what
    // gets reported.
    auto bad_runtime = request_for("run-c", "m1");
    bad_runtime.runtime.id = "fake.agent";
    EXPECT_EQ(admit_turn(manager, bad_runtime).error(), "Invalid task, run or member identifier");
    EXPECT_EQ(admit_turn(manager, request_for("run-a", "m3")).error(), std::string(kMemberBusy));
    EXPECT_EQ(admit_turn(manager, request_for("run-c", "m1")).error(), std::string(kTooManyTurns));

    manager.shutting_down->store(true);
    EXPECT_EQ(admit_turn(manager, request_for("run-a", "m3")).error(), std::string(kShuttingDown));
    RuntimeManager empty;
    empty.shutting_down->store(true);
    EXPECT_EQ(admit_turn(empty, request_for("run-a", "m3")).error(), std::string(kShuttingDown));
}

// The three blocks share one manager and one key, so each must leave the table empty, or the next
// admission would be refused as busy.
TEST(StartupReservation, ReleaseRemovesOnlyItsOwnPendingEntry) {
    RuntimeManager manager;
    {
        // Dropped without a launch (a job that never ran): the entry goes.
        auto admitted = admit_turn(manager, request_for("run-1", "m1"));
        ASSERT_TRUE(admitted);
        auto pending = entry(manager, "run-1:m1");
        {
            // The move hands over the duty to release, and dropped fulfils it in its destructor at
            // the closing brace. admitted lives on, emptied, to the end of the outer block.
            StartupReservation dropped = std::move(*admitted);
        }
        EXPECT_EQ(entry(manager, "run-1:m1"), nullptr);
        EXPECT_TRUE(is_finished(*pending));
    }
    {
        // Replaced by a running turn: the running entry stays.
        auto admitted = admit_turn(manager, request_for("run-1", "m1"));
        auto pending = entry(manager, "run-1:m1");
        auto running = std::make_shared<LiveTurn>();
        // Takes the pending turn's place under the same key, so release has to tell its own turn
        // from another one and cannot go by the key alone.
        insert_live_turn(**manager.live_turns->lock(), "run-1:m1", running);
        admitted->release();
        EXPECT_EQ(entry(manager, "run-1:m1"), running);
        EXPECT_TRUE(is_finished(*pending));
        EXPECT_FALSE(is_finished(*running));
        remove_live_turn(**manager.live_turns->lock(), "run-1:m1");
    }
    {
        // Removed meanwhile: nothing to remove, still finished, released once.
        auto admitted = admit_turn(manager, request_for("run-1", "m1"));
        auto pending = entry(manager, "run-1:m1");
        remove_live_turn(**manager.live_turns->lock(), "run-1:m1");
        // The key now belongs to a newer reservation. Neither release of the older one may take
        // that entry away.
        auto later = admit_turn(manager, request_for("run-1", "m1"));
        admitted->release();
        admitted->release();
        EXPECT_NE(entry(manager, "run-1:m1"), nullptr);
        EXPECT_TRUE(is_finished(*pending));
    }
}

// A launch queues behind another launch up to its time bound, but is refused at once while an
// install holds the gate. The optional third argument receives the reason for a refusal.
TEST(LifecycleGate, LaunchesQueueBrieflyButNeverPastAnInstall) {
    LifecycleGate gate;
    std::atomic<bool> no_stop{false};

    auto first = gate.enter_for_launch(1s, no_stop);
    ASSERT_TRUE(first);
    EXPECT_FALSE(gate.try_enter(LifecycleGate::Holder::install));
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        first->release();
    });
    auto second = gate.enter_for_launch(20s, no_stop);  // waits for the first launch
    releaser.join();
    ASSERT_TRUE(second);
    second->release();

    auto install = gate.try_enter(LifecycleGate::Holder::install);
    ASSERT_TRUE(install);
    LifecycleGate::Refusal refusal{};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(gate.enter_for_launch(20s, no_stop, &refusal));
    EXPECT_EQ(refusal, LifecycleGate::Refusal::busy);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // refused at once, not after the bound
    install->release();

    // holder keeps the gate to the end of the test, so both later attempts fail, for different
    // reasons: a set stop flag gives stopped, while an expired bound of 50 ms gives busy, the same
    // reason as for an install.
    auto holder = gate.enter_for_launch(1s, no_stop);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(gate.enter_for_launch(20s, stop, &refusal));
    EXPECT_EQ(refusal, LifecycleGate::Refusal::stopped);
    EXPECT_FALSE(gate.enter_for_launch(50ms, no_stop, &refusal));
    EXPECT_EQ(refusal, LifecycleGate::Refusal::busy);
}

TEST(LifecycleGate, AHolderThatFailsAbnormallyPoisonsItForGood) {
    LifecycleGate gate;
    try {
        // release is not called: held is destroyed while the exception unwinds the block, and that
        // poisons the gate. The guarded work may be half done, so later holders are kept out.
        auto held = gate.try_enter(LifecycleGate::Holder::install);
        throw std::runtime_error("install failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(gate.is_poisoned());
    EXPECT_FALSE(gate.try_enter(LifecycleGate::Holder::restart));
    std::atomic<bool> no_stop{false};
    LifecycleGate::Refusal refusal{};
    EXPECT_FALSE(gate.enter_for_launch(1s, no_stop, &refusal));
    EXPECT_EQ(refusal, LifecycleGate::Refusal::poisoned);
}

TEST(StopRun, FlagsTheMatchingTurnsAndInterruptsTheirConnections) {
    RuntimeManager manager;
    auto connection = std::make_shared<FakeConnection>();
    {
        auto table = manager.live_turns->lock();
        for (const char* key : {"run:a", "run:b", "run2:a"}) insert_live_turn(**table, key, std::make_shared<LiveTurn>());
        // The process ID of 0 goes with a connection that has no process, so the interrupt counter
        // is what shows that the stop reached it.
        insert_live_turn(**table, "run:c", std::make_shared<LiveTurn>(0, connection));
    }
    auto stopping = [&](const char* key) { return entry(manager, key)->stopping.load(); };

    // The dot makes the member ID invalid, and the refusal comes before any turn is flagged.
    EXPECT_EQ(stop_run_turns(*manager.live_turns, "run", std::string("a.b")).error(),
              "Invalid task, run or member identifier");
    EXPECT_FALSE(stopping("run:a"));

    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "run", std::string("a")));
    EXPECT_TRUE(stopping("run:a"));
    EXPECT_FALSE(stopping("run:b"));
    EXPECT_FALSE(stopping("run2:a"));  // a run whose id merely begins with "run"

    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "run", std::nullopt));
    EXPECT_TRUE(stopping("run:b"));
    EXPECT_TRUE(stopping("run:c"));
    EXPECT_FALSE(stopping("run2:a"));
    // Still 1, because the first stop named member a and did not reach run:c.
    EXPECT_EQ(connection->interrupts.load(), 1);
    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "run", std::nullopt));  // again: interrupted again
    EXPECT_EQ(connection->interrupts.load(), 2);
    EXPECT_TRUE(stop_run_turns(*manager.live_turns, "nothing-here", std::nullopt));
}

TEST(StopRun, AFailedConnectionHasItsProcessGroupKilled) {
    core::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"60"};
    auto child = core::ChildProcess::spawn(options);
    ASSERT_TRUE(child);
    RuntimeManager manager;
    auto connection = std::make_shared<FakeConnection>();
    connection->failed = true;
    insert_live_turn(**manager.live_turns->lock(), "run:a",
                     std::make_shared<LiveTurn>((*child)->pid(), connection));

    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "run", std::nullopt));
    // If the stop killed nothing, sleep would run out its 60 seconds and exit normally, and the
    // status kind would differ.
    const auto status = (*child)->reap();
    EXPECT_EQ(status.kind, core::ExitStatus::Kind::signaled);
    EXPECT_EQ(status.value, SIGKILL);
}

TEST(RespondRuntimePermission, AnswersOnlyThroughALiveConnection) {
    RuntimeManager manager;
    auto connection = std::make_shared<FakeConnection>();
    {
        auto table = manager.live_turns->lock();
        insert_live_turn(**table, "run:generic", std::make_shared<LiveTurn>());
        insert_live_turn(**table, "run:native", std::make_shared<LiveTurn>(0, connection));
    }
    auto respond = [&](const std::string& member) {
        return respond_runtime_permission(*manager.live_turns, "run", member, "req-1", std::nullopt);
    };
    EXPECT_EQ(respond("gone").error(), "This run is no longer active");
    EXPECT_EQ(respond("generic").error(), "This runtime does not support permission responses");
    // The member exists and has a connection, so the slash in the request ID is what is refused.
    // The single recorded answer below shows that this attempt did not reach the connection.
    EXPECT_EQ(respond_runtime_permission(*manager.live_turns, "run", "native", "req/1", std::nullopt).error(),
              "Invalid task, run or member identifier");
    ASSERT_TRUE(respond("native"));
    ASSERT_EQ(connection->answers.size(), 1u);
    EXPECT_EQ(connection->answers[0].first, "req-1");
    EXPECT_FALSE(connection->answers[0].second);

    // The connection is still in place, but once the turn is flagged as stopping, answers are
    // refused.
    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "run", std::string("native")));
    EXPECT_EQ(respond("native").error(), "This run is stopping");
}

// Byte order puts upper case before lower case and compares digits one at a time, so M comes
// before m10 and m10 before m2.
TEST(ActiveRuntimeTurns, ListsEveryEntrySortedAsBytes) {
    RuntimeManager manager;
    EXPECT_EQ(active_turns_json(*active_runtime_turns(*manager.live_turns)), "[]");
    {
        auto table = manager.live_turns->lock();
        for (const char* key : {"b:m1", "a:m2", "a:m10", "a:M", "ab:m"}) {
            insert_live_turn(**table, key, std::make_shared<LiveTurn>());
        }
    }
    ASSERT_TRUE(stop_run_turns(*manager.live_turns, "a", std::string("m2")));
    EXPECT_EQ(active_turns_json(*active_runtime_turns(*manager.live_turns)),
              R"([{"runId":"a","memberId":"M","stopping":false},)"
              R"({"runId":"a","memberId":"m10","stopping":false},)"
              R"({"runId":"a","memberId":"m2","stopping":true},)"
              R"({"runId":"ab","memberId":"m","stopping":false},)"
              R"({"runId":"b","memberId":"m1","stopping":false}])");
}

// One call has to end both a running and a pending turn. The pending one must be admitted
// beforehand, as admission is refused once the exit has begun.
TEST(ExitTurns, RefusesNewTurnsStopsRunningOnesAndWaitsForPendingOnes) {
    TurnBench bench;
    const auto request = agent_request("run-1", "m1", "echo $$ > pid; echo up; sleep 60", bench.work.path());
    ASSERT_TRUE(bench.start(request));
    // The script writes its pid before it prints, so the first output means that the file can be
    // read.
    ASSERT_TRUE(bench.log.wait_for(RuntimeEventKind::stdout_));
    const int agent = veltrane::testing::read_pid_file(bench.work.path() / "pid");

    auto pending = admit_turn(bench.manager, request_for("run-1", "m2"));
    ASSERT_TRUE(pending);
    // Plays a launch that was admitted but has not started. Without its release the pending entry
    // would stay in the table, and the count of live turns would not reach 0.
    std::thread launch_gives_up([&] {
        // A pending launch sees its stop flag and gives up.
        while (!pending->turn().stopping.load()) std::this_thread::sleep_for(5ms);
        pending->release();
    });

    stop_turns_for_exit(bench.manager);
    launch_gives_up.join();
    // The exit waits a short time per turn; a busy machine may need longer.
    auto outcome = bench.wait_for_outcome("m1");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, RuntimeEventKind::stopped);
    EXPECT_EQ(outcome->text, "Runtime stopped");
    EXPECT_EQ(bench.live_turns(), 0u);
    EXPECT_TRUE(veltrane::testing::process_has_ended(agent));
    EXPECT_EQ(admit_turn(bench.manager, request_for("run-2", "m1")).error(), std::string(kShuttingDown));
}

}  // namespace
}  // namespace veltrane::runtime
