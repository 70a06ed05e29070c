// A save loop killed with SIGKILL at random moments must always reopen to an
// intact database holding the last acknowledged snapshot or the one in flight.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "core/text.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using namespace std::chrono_literals;

// Big enough that a save spends a while inside its transaction.
std::string snapshot(int generation) {
    // Both the number of events and their letter follow the generation: generation 7 has 40 events
    // per task filled with 'h', generation 8 has 41 filled with 'i'. A database mixing two saves
    // therefore can't equal any single snapshot.
    Json tasks = Json::array();
    for (int t = 0; t < 40; ++t) {
        const std::string id = "t" + std::to_string(t);
        Json events = Json::array();
        for (int e = 0; e < 40 + generation % 7; ++e) {
            events.push_back({{"id", core::fill("e{}-{}", {std::to_string(generation), std::to_string(e)})},
                              {"taskId", id},
                              {"runId", "r1"},
                              {"memberId", "m1"},
                              {"kind", "stdout"},
                              {"text", std::string(120, static_cast<char>('a' + generation % 26))}});
        }
        tasks.push_back({{"id", id}, {"title", "generation " + std::to_string(generation)}, {"events", events}});
    }
    return core::write_json_compact(Json{{"generation", generation}, {"tasks", tasks}});
}

// The id is what the answer is matched by; the state is embedded as JSON, not as a quoted string.
std::string save_request(int id, int generation) {
    return core::fill(R"({"id":{},"cmd":"save_state","args":{"state":{}}})", {std::to_string(id), snapshot(generation)});
}

TEST(StorageKill, ASaveLoopKilledAtRandomAlwaysReopensIntactWithAnAcknowledgedOrInFlightSnapshot) {
    testing::TempDir data_home;
    // Every process of the test gets the same data home, so each round carries on with the
    // database the previous kill left behind.
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", data_home.path().string()}};
    const auto database = data_home.path() / "dev.veltrane.app" / "workspace.sqlite3";
    // The seed is traced so that a failure shows which choices were drawn; the exact moment of the
    // kill still depends on scheduling.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int generation = 0;
    int acknowledged = -1;
    for (int round = 0; round < 12; ++round) {
        testing::CmdSession session(env);
        // With zero acknowledged saves the kill may strike while the new process is still opening
        // the database.
        const int acknowledged_saves = std::uniform_int_distribution<int>(0, 2)(random);
        for (int i = 0; i < acknowledged_saves; ++i) {
            session.send(save_request(1, ++generation));
            auto answer = session.read_line(60s);
            ASSERT_TRUE(answer.has_value());
            ASSERT_EQ(*answer, Json::parse(R"({"id":1,"ok":null})"));
            // A generation counts as acknowledged only once its answer has been read, because from
            // then on losing it is a failure.
            acknowledged = generation;
        }
        // With acknowledged saves 1 and 2, generation 3 is in flight, and the reopened database
        // may hold 2 or 3 but not 1.
        const int in_flight = ++generation;
        session.send(save_request(2, in_flight));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        session.kill();

        auto reopened = testing::run_cmd({R"({"id":1,"cmd":"load_state"})"}, env);
        const Json& loaded = reopened.answer(1)["ok"];
        // Null means nothing was ever stored, which is acceptable only while no save has been
        // acknowledged or found.
        ASSERT_FALSE(loaded.is_null() && acknowledged >= 0) << "round " << round;
        if (!loaded.is_null()) {
            const int found = loaded["generation"].get<int>();
            ASSERT_TRUE(found == acknowledged || found == in_flight)
                << "round " << round << ": found " << found << ", acknowledged " << acknowledged;
            // The generation number alone could survive in a damaged state, so the whole snapshot
            // is rebuilt from it and compared.
            EXPECT_EQ(loaded, Json::parse(snapshot(found))) << "round " << round;
            acknowledged = found;  // what is stored now is what the next round must not lose
        }
        ASSERT_EQ(testing::sqlite_cli(database, "PRAGMA integrity_check;"), "ok\n") << "round " << round;
    }
}

}  // namespace
}  // namespace veltrane::storage
