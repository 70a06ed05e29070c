// The exit sequence's own order, with nothing else signalling: every agent
// connection is closed before the turns that no connection carries get
// SIGTERM, and each turn is then waited for.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "core/process/child_process.hpp"
#include "runtime/exit_turns.hpp"
#include "support/idle_connection.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ExitOrder, ConnectionsCloseBeforeTheTurnsAreSignalled) {
    veltrane::testing::TempDir dir;
    const fs::path log = dir.path() / "log";
    RuntimeManager manager;
    const auto connection = veltrane::testing::plant_idle_connection(
        *manager.native_connections, [&] { veltrane::testing::write_file(log, "connection closed\n"); });

    // A turn's own child, with no runner: only the exit signals it.
    core::SpawnOptions agent;
    agent.program = "/bin/sh";
    agent.args = {"-c", "trap 'echo \"turn got SIGTERM\" >> \"" + log.string() + "\"; exit 0' TERM; touch \"" +
                            (dir.path() / "up").string() + "\"; while :; do sleep 0.05; done"};
    auto child = core::ChildProcess::spawn(agent);
    ASSERT_TRUE(child);
    auto turn = std::make_shared<LiveTurn>(std::shared_ptr<core::ChildProcess>(std::move(*child)));
    insert_live_turn(**manager.live_turns->lock(), "run:m1", turn);
    while (!fs::exists(dir.path() / "up")) std::this_thread::sleep_for(5ms);
    // What the turn's runner would do once its child has ended.
    std::thread runner([&] {
        turn->child->wait_exit_until(core::ChildProcess::Clock::now() + 60s);
        end_live_turn(*manager.live_turns, "run:m1", *turn);
    });

    stop_turns_for_exit(manager, 60s);
    EXPECT_TRUE(turn->stopping.load());
    EXPECT_TRUE(**turn->finished.lock());  // waited for
    EXPECT_EQ(veltrane::testing::read_file(log), "connection closed\nturn got SIGTERM\n");
    EXPECT_TRUE(manager.shutting_down->load());
    runner.join();
    turn->child->reap();
    connection->child->kill_group_and_reap();
}

}  // namespace
}  // namespace veltrane::runtime
