/*
 * Stores workspaces with the save code, reads them back from SQLite and compares the exact JSON
 * text, so array order, key order and absent keys all count. The fixture gives each test its own
 * store, with save() writing through save_snapshot_transaction and load() reading through
 * load_workspace_snapshot. A full load returns the event history, while a summary load leaves it
 * empty and flags it as pending. The damage test writes broken values by raw SQL between a save
 * and a load. After success and failure alike, the connection must be back in autocommit.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_load.hpp"
#include "storage/workspace_save.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using testing::json;

constexpr const char* kEvent1 = R"({"id":"e1","taskId":"t1","runId":"r","memberId":"m","text":"a"})";
constexpr const char* kEvent2 = R"({"id":"e2","taskId":"t1","runId":"r","memberId":"m","text":"b"})";

class WorkspaceLoad : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper, so
    // the calling test still runs on.
    void save(std::string_view snapshot, SaveMode mode = SaveMode::full) {
        auto saved = save_snapshot_transaction(store.db(), json(snapshot), mode);
        ASSERT_TRUE(saved) << saved.error();
    }
    // Answers an empty string on failure, which cannot be mistaken for the text "null" of an empty
    // store.
    std::string load(LoadMode mode) {
        auto loaded = load_workspace_snapshot(store.db(), mode);
        EXPECT_TRUE(loaded) << loaded.error();
        // SQLite reports 0 here while a transaction is open, so 1 shows that the load ended its
        // own.
        EXPECT_EQ(sqlite3_get_autocommit(store.db()), 1);
        return loaded ? core::write_json_compact(*loaded) : "";
    }
    testing::OpenedWorkspace store;
};

TEST_F(WorkspaceLoad, AnswersNullWhileNothingWasStored) {
    EXPECT_EQ(load(LoadMode::full), "null");
    EXPECT_EQ(load(LoadMode::summary), "null");
}

TEST_F(WorkspaceLoad, RebuildsTheSnapshotInBothModes) {
    save(std::string(R"({"settings":{"b":1,"a":2},"goals":[],"tasks":[
            {"id":"t1","title":"x","runs":[],"messages":["m"],"events":[)") + kEvent1 + R"(]},
            {"id":"t2","runs":[{"id":"r"}],"events":[]},
            {"id":"t3","runs":[],"events":[]},
            {"id":"t4","historyPending":true}]})");
    // The delta names only e2, so e1 in the full load below proves that stored history is kept and
    // e2 appended to it.
    save(std::string(R"({"settings":{"b":1,"a":2},"goals":[],"tasks":[
            {"id":"t1","title":"x","runs":[],"messages":["m"],"events":[)") + kEvent2 + R"(]},
            {"id":"t2","runs":[{"id":"r"}],"events":[]},
            {"id":"t3","runs":[],"events":[]},
            {"id":"t4","historyPending":true}]})",
         SaveMode::delta);
    EXPECT_EQ(load(LoadMode::full),
              R"({"goals":[],"settings":{"a":2,"b":1},"tasks":[)"
              R"({"events":[{"id":"e1","memberId":"m","runId":"r","taskId":"t1","text":"a"},)"
              R"({"id":"e2","memberId":"m","runId":"r","taskId":"t1","text":"b"}],"id":"t1","messages":["m"],"runs":[],"title":"x"},)"
              R"({"events":[],"id":"t2","runs":[{"id":"r"}]},)"
              R"({"events":[],"id":"t3","runs":[]},)"
              R"({"id":"t4"}]})");
    // t1 is pending because it has stored events, and t2 because it has a run although no event is
    // stored. t3 has neither and t4 stored no history at all, so both get an empty list without
    // the flag.
    EXPECT_EQ(load(LoadMode::summary),
              R"({"goals":[],"settings":{"a":2,"b":1},"tasks":[)"
              R"({"events":[],"historyPending":true,"id":"t1","messages":["m"],"runs":[],"title":"x"},)"
              R"({"events":[],"historyPending":true,"id":"t2","runs":[{"id":"r"}]},)"
              R"({"events":[],"id":"t3","runs":[]},)"
              R"({"events":[],"id":"t4"}]})");
}

TEST_F(WorkspaceLoad, ATaskWhoseMarkerWasDroppedKeepsItsHistoryPending) {
    save(std::string(R"({"tasks":[{"id":"t1","events":[)") + kEvent1 + "]}]}");
    // Leaving out the events key removes the marker from the task's row but not e1's row. The full
    // load therefore shows no events key, while the summary still finds history to announce.
    save(R"({"tasks":[{"id":"t1"}]})", SaveMode::delta);
    EXPECT_EQ(load(LoadMode::full), R"({"tasks":[{"id":"t1"}]})");
    EXPECT_EQ(load(LoadMode::summary), R"({"tasks":[{"events":[],"historyPending":true,"id":"t1"}]})");
}

TEST_F(WorkspaceLoad, ASnapshotWithoutTasksLoadsWithoutTasks) {
    save(R"({"goals":[1]})");
    EXPECT_EQ(load(LoadMode::full), R"({"goals":[1]})");
    EXPECT_EQ(load(LoadMode::summary), R"({"goals":[1]})");
}

TEST_F(WorkspaceLoad, DamagedRowsFailWithAMessageAndEndTheReadTransaction) {
    struct Case {
        std::string damage;
        LoadMode mode;
        std::string message;
    };
    // Error positions follow the damaged text: '[1' ends at column 2 and '{' at column 1. The blob
    // case hits the row that "runs":[] created, and its index counts columns from zero.
    const Case cases[] = {
        {"UPDATE workspace_fields SET json='[1' WHERE key='goals'", LoadMode::summary,
         "EOF while parsing a value at line 1 column 2 in {}"},
        {"UPDATE tasks SET json='5'", LoadMode::full, "Stored task t1 is not an object"},
        {"UPDATE task_collections SET json=x'00'", LoadMode::summary,
         "Invalid column type Blob at index: 1, name: json"},
        {"UPDATE events SET json='{'", LoadMode::full, "EOF while parsing a value at line 1 column 1 in {}"},
    };
    for (const auto& c : cases) {
        // The full save also repairs the damage of the previous case; without it the broken goals
        // value would still be there in the next round.
        save(std::string(R"({"goals":[],"tasks":[{"id":"t1","runs":[],"events":[)") + kEvent1 + "]}]}");
        ASSERT_TRUE(execute_script(store.db(), c.damage.c_str()));
        auto loaded = load_workspace_snapshot(store.db(), c.mode);
        ASSERT_FALSE(loaded) << c.damage;
        EXPECT_EQ(loaded.error(), core::fill(c.message, {store.file().string()}));  // a stored text names its file
        EXPECT_EQ(sqlite3_get_autocommit(store.db()), 1);
    }
}

}  // namespace
}  // namespace veltrane::storage
