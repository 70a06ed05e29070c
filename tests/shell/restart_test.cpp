// restart_app_after_update in-process, with the process replacement put in
// the test's hands: every refusal leaves the busy flag, the gate and the
// installed update as they were, and a replacement that fails answers an
// error and frees both instead of holding them for good.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/lifecycle_change.hpp"
#include "shell/command_bench.hpp"
#include "support/idle_connection.hpp"

namespace veltrane::shell {
namespace {

using core::Json;
using runtime::LifecycleGate;

// Restart requests go through the command bench, and the lambda set in the constructor takes the
// place of the process replacement. It samples the gate and the busy flag while the command is
// inside it, and returns an error text, just as a real replacement returns only when it fails.
class RestartTest : public ::testing::Test {
protected:
    RestartTest() {
        bench.env.restart_process = [this] {
            ++restarts;
            // What holds while the process would be replaced.
            gate_free_during_restart = gate_is_free();
            busy_during_restart = bench.updates().busy.load();
            return std::string("Exec format error (os error 8)");
        };
    }

    // The guard from lock() is a temporary that lives to the end of this statement, so the flag is
    // written under the lock.
    void install_update() { (**bench.updates().state.lock()).installed = true; }
    // Probes by trying to enter. The pass is a temporary that is gone when the function returns,
    // so a successful probe does not keep the gate taken.
    bool gate_is_free() { return bench.services().runtime.lifecycle->try_enter(LifecycleGate::Holder::install).has_value(); }
    std::string restart_error() { return bench.call("restart_app_after_update")["err"].get<std::string>(); }

    // Everything is free again and the update is still installed.
    void expect_nothing_held() {
        EXPECT_FALSE(bench.updates().busy.load());
        EXPECT_TRUE(gate_is_free());
        auto state = bench.updates().state.lock();
        // Locking also fails on a poisoned state, so this helper does not fit tests that poison
        // it.
        ASSERT_TRUE(state);
        EXPECT_TRUE((*state)->installed);
    }

    testing::CommandBench bench;
    int restarts = 0;
    // Both flags start at the opposite of what the test expects. If the replacement were never
    // reached, the checks would fail instead of passing on leftover values.
    bool gate_free_during_restart = true;
    bool busy_during_restart = false;
};

TEST_F(RestartTest, NothingInstalledRestartsNothing) {
    EXPECT_EQ(restart_error(), "No update is installed. The app was not restarted.");
    EXPECT_FALSE(bench.updates().busy.load());
    EXPECT_EQ(restarts, 0);
}

TEST_F(RestartTest, AnUpdateOperationInProgressKeepsItsBusyFlag) {
    install_update();
    auto download = updates::begin_update_operation(bench.updates());
    ASSERT_TRUE(download);
    EXPECT_EQ(restart_error(), "An app update is in progress. Wait for the current operation to finish.");
    EXPECT_TRUE(bench.updates().busy.load());  // the download goes on
    // The download has to give up the busy flag before the check below can find it free.
    download->release();
    EXPECT_EQ(restarts, 0);
    expect_nothing_held();
}

TEST_F(RestartTest, APoisonedUpdateStateIsRefused) {
    install_update();
    try {
        // The exception leaves the block while the guard is alive, and that is what poisons the
        // state. Only the busy flag is checked afterwards, as the state can no longer be locked
        // for reading.
        auto state = bench.updates().state.lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(restart_error(), "The app update state is unavailable. Restart and try again.");
    EXPECT_FALSE(bench.updates().busy.load());
    EXPECT_EQ(restarts, 0);
}

TEST_F(RestartTest, ATakenGateRefusesAndStaysWithItsHolder) {
    install_update();
    auto& runtime = bench.services().runtime;
    {
        // The launch pass lives to the end of this block. The refused restart must not free a gate
        // it never took.
        auto launch = runtime.lifecycle->try_enter(LifecycleGate::Holder::launch);
        ASSERT_TRUE(launch);
        EXPECT_EQ(restart_error(), runtime::kLifecycleGateTaken);
        EXPECT_FALSE(gate_is_free());
    }
    try {
        // A holder that leaves through an exception keeps the gate taken even though its pass is
        // gone, so the restart is refused again.
        auto install = runtime.lifecycle->try_enter(LifecycleGate::Holder::install);
        throw std::runtime_error("the install failed abnormally");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(restart_error(), runtime::kLifecycleGateTaken);
    EXPECT_FALSE(bench.updates().busy.load());
    EXPECT_EQ(restarts, 0);
}

TEST_F(RestartTest, LiveTurnsOrAnUnreadableTableRefuseAndFreeTheGate) {
    install_update();
    auto& live_turns = *bench.services().runtime.live_turns;
    {
        // The block ends the guard before the restart runs, since the command needs the same table
        // to look for live turns.
        auto table = live_turns.lock();
        runtime::insert_live_turn(**table, "run:m1", std::make_shared<runtime::LiveTurn>());
    }
    EXPECT_EQ(restart_error(), runtime::kTurnsStillLive);
    expect_nothing_held();

    {
        auto table = live_turns.lock();
        // With the turn removed, the next refusal can come only from the poisoned table and not
        // from a turn still listed.
        runtime::remove_live_turn(**table, "run:m1");
    }
    try {
        auto table = live_turns.lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(restart_error(), runtime::kRuntimeStateUnconfirmed);
    expect_nothing_held();
    EXPECT_EQ(restarts, 0);
}

TEST_F(RestartTest, AFailedReplacementAnswersAndFreesGateAndBusyFlag) {
    install_update();
    auto& runtime = bench.services().runtime;
    bool gate_free_at_close = true;
    // The callback runs when the idle connection is closed and records whether the gate was free
    // at that moment.
    const auto entry = testing::plant_idle_connection(*runtime.native_connections,
                                                      [&] { gate_free_at_close = gate_is_free(); });

    EXPECT_EQ(restart_error(), "The app could not be restarted: Exec format error (os error 8)");
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(entry->closing.load());
    EXPECT_FALSE(gate_free_at_close);  // the idle connection closes while the gate is held
    EXPECT_FALSE(gate_free_during_restart);
    EXPECT_TRUE(busy_during_restart);
    expect_nothing_held();

    // The application goes on: a second attempt gets as far again.
    EXPECT_EQ(restart_error(), "The app could not be restarted: Exec format error (os error 8)");
    EXPECT_EQ(restarts, 2);
    // The planted connection has a child process of its own, which the test ends and reaps here.
    entry->child->kill_group_and_reap();
}

}  // namespace
}  // namespace veltrane::shell
