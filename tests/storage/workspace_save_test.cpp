/*
 * Saves JSON snapshots into SQLite and checks the resulting rows, the number of rows touched and
 * the refusals. A snapshot is split into top-level fields, task rows, task collections and events.
 * A full save replaces the history with what the snapshot holds, while a delta save appends to it
 * and may name parts as unchanged. Tests build snapshots with the text helpers, save them through
 * the fixture and compare dumps of the tables, often taken before and after. A refused save must
 * leave the rows as they were. The last part covers replies sent as a mark instead of their text,
 * which the save rebuilds from stored events.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "storage/reply_text_marks.hpp"
#include "storage/workspace_save.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using testing::json;
using testing::query;
using testing::Rows;
using testing::read_file;
using namespace std::string_view_literals;

// The text goes into the JSON unescaped, so callers may pass only characters that need no
// escaping. Changing it under the same id makes a conflicting event.
std::string event(std::string_view id, std::string_view text = "out", std::string_view task = "t1") {
    return core::fill(R"({"id":"{}","taskId":"{}","runId":"r1","memberId":"m1","kind":"stdout","text":"{}"})",
                      {id, task, text});
}

// Parsing and writing again gives the stored form with sorted keys, so event() can be compared
// with a json column although it lists its keys in another order.
std::string compact(std::string_view text) { return core::write_json_compact(json(text)); }

// An empty list still yields "events":[], which differs from a task without the key: the first
// keeps the history marker, the second drops it.
std::string task_with_events(std::string_view id, std::initializer_list<std::string> events) {
    std::string list;
    for (const auto& e : events) list += (list.empty() ? "" : ",") + e;
    return core::fill(R"({"id":"{}","events":[{}]})", {id, list});
}

// Includes an empty goals field, so the tests using it always have a workspace_fields row besides
// the one for tasks.
std::string workspace(std::initializer_list<std::string> tasks) {
    std::string list;
    for (const auto& t : tasks) list += (list.empty() ? "" : ",") + t;
    return "{\"goals\":[],\"tasks\":[" + list + "]}";
}

class WorkspaceSave : public ::testing::Test {
protected:
    // Hands back the result for tests that expect a refusal; save_ok is for saves that must
    // succeed.
    [[nodiscard]] std::expected<void, std::string> save(std::string_view snapshot, SaveMode mode) {
        return save_snapshot_transaction(store.db(), json(snapshot), mode);
    }
    void save_ok(std::string_view snapshot, SaveMode mode) {
        auto saved = save(snapshot, mode);
        ASSERT_TRUE(saved) << saved.error();
    }
    // Counts row writes, not differences: SQLite adds up inserts, updates and deletes since the
    // connection opened, cascaded deletes included. Rewriting a row with the same value would
    // count as well, so 0 proves that nothing was written.
    int changes_by(std::string_view snapshot, SaveMode mode) {
        const int before = sqlite3_total_changes(store.db());
        save_ok(snapshot, mode);
        return sqlite3_total_changes(store.db()) - before;
    }
    Rows events() { return query(store.db(), "SELECT task_id,event_id,position,json FROM events ORDER BY task_id,position"); }
    Rows everything() { return everything_in(store.db()); }
    // Takes the connection as an argument so that a second store can be dumped and compared with
    // the fixture's own.
    static Rows everything_in(sqlite3* db) {
        Rows all;
        for (const char* sql : {"SELECT * FROM storage_meta", "SELECT * FROM workspace_fields ORDER BY key",
                                "SELECT * FROM tasks ORDER BY id", "SELECT * FROM task_collections ORDER BY task_id,field",
                                "SELECT * FROM events ORDER BY task_id,position"}) {
            for (auto& row : query(db, sql)) all.push_back(std::move(row));
            // The separator ends each table's part, so a row cannot pass for one of the next table
            // and an empty table still shows.
            all.push_back({"--"});
        }
        return all;
    }

    testing::OpenedWorkspace store;
};

TEST_F(WorkspaceSave, TakesTheSnapshotApartIntoCompactRows) {
    save_ok(R"({"settings":{"z":1e2,"a":"\u0001/é"},"goals":[{"b":1,"a":2}],
               "tasks":[{"title":"T","id":"t1","historyPending":true,"messages":[],"runs":null,"artifacts":[1],
                         "events":[)" + event("e1") + "," + event("e2") + R"(]},{"id":"t2"}]})",
            SaveMode::full);
    // Values are stored in normal form: 1e2 becomes 100.0, object keys are sorted, the control
    // character stays escaped and é is written as itself. The tasks field keeps only "[]", which
    // records that the key was present.
    EXPECT_EQ(query(store.db(), "SELECT key,json FROM workspace_fields ORDER BY key"),
              (Rows{{"goals", R"([{"a":2,"b":1}])"}, {"settings", "{\"a\":\"\\u0001/é\",\"z\":100.0}"}, {"tasks", "[]"}}));
    // The empty events array in t1 is the marker that the task came with a history; t2 had no such
    // key and gets none. historyPending is not stored.
    EXPECT_EQ(query(store.db(), "SELECT id,position,json FROM tasks ORDER BY position"),
              (Rows{{"t1", "0", R"({"events":[],"id":"t1","title":"T"})"}, {"t2", "1", R"({"id":"t2"})"}}));
    // A collection sent as null is stored as the text null, so it stays distinct from one that was
    // not sent.
    EXPECT_EQ(query(store.db(), "SELECT task_id,field,json FROM task_collections ORDER BY field"),
              (Rows{{"t1", "artifacts", "[1]"}, {"t1", "messages", "[]"}, {"t1", "runs", "null"}}));
    EXPECT_EQ(query(store.db(), "SELECT event_id,position,run_id,member_id,json FROM events ORDER BY position"),
              (Rows{{"e1", "0", "r1", "m1", R"({"id":"e1","kind":"stdout","memberId":"m1","runId":"r1","taskId":"t1","text":"out"})"},
                    {"e2", "1", "r1", "m1", R"({"id":"e2","kind":"stdout","memberId":"m1","runId":"r1","taskId":"t1","text":"out"})"}}));
    EXPECT_EQ(query(store.db(), "SELECT key,value FROM storage_meta"), (Rows{{"initialized", "1"}}));
}

TEST_F(WorkspaceSave, AnIdenticalDeltaSaveChangesNoRowAndAFullSaveOnlyRewritesHistory) {
    const std::string snapshot = workspace({task_with_events("t1", {event("e1"), event("e2")}), R"({"id":"t2","runs":[]})"});
    save_ok(snapshot, SaveMode::full);
    const Rows stored = everything();
    EXPECT_EQ(changes_by(snapshot, SaveMode::delta), 0);
    // The total of 4 is used up by the two events, which leaves no room for writes to fields,
    // tasks or collections.
    EXPECT_EQ(changes_by(snapshot, SaveMode::full), 4);  // two deleted and two written again
    EXPECT_EQ(everything(), stored);
}

TEST_F(WorkspaceSave, ADeltaSaveKeepsATaskMarkedUnchangedAndOnlyMovesIt) {
    const std::string first = R"({"id":"t1","title":"One","messages":[{"text":"long"}]})";
    save_ok(workspace({first, R"({"id":"t2","runs":[]})"}), SaveMode::full);
    const Rows collections = query(store.db(), "SELECT * FROM task_collections ORDER BY task_id,field");
    // t1 moves from position 0 to 1 while its title and messages, absent from this snapshot, must
    // survive.
    save_ok(workspace({R"({"id":"t2","runs":[]})", R"({"id":"t1","unchanged":true})"}), SaveMode::delta);
    EXPECT_EQ(query(store.db(), "SELECT id,position,json FROM tasks ORDER BY position"),
              (Rows{{"t2", "0", R"({"id":"t2"})"}, {"t1", "1", R"({"id":"t1","title":"One"})"}}));
    EXPECT_EQ(query(store.db(), "SELECT * FROM task_collections ORDER BY task_id,field"), collections);
    EXPECT_EQ(changes_by(workspace({R"({"id":"t2","runs":[]})", R"({"id":"t1","unchanged":true})"}), SaveMode::delta), 0);

    const Rows stored = everything();
    // None of these snapshots lists t2, so a save that got halfway would have deleted it. The last
    // one names t1 twice.
    for (const auto& [snapshot, mode] : std::vector<std::pair<std::string, SaveMode>>{
             {workspace({R"({"id":"t3","unchanged":true})"}), SaveMode::delta},                  // never stored
             {workspace({R"({"id":"t1","unchanged":true})"}), SaveMode::full},                   // a full save is whole
             {workspace({R"({"id":"t1","unchanged":true,"title":"Two"})"}), SaveMode::delta},   // only its id
             {workspace({R"({"id":"t1","unchanged":true})", R"({"id":"t1","unchanged":true})"}), SaveMode::delta}}) {
        EXPECT_FALSE(save(snapshot, mode)) << snapshot;
        EXPECT_EQ(everything(), stored) << snapshot;
    }
}

TEST_F(WorkspaceSave, ADeltaSaveKeepsTheCollectionsATaskNamesUnchanged) {
    save_ok(workspace({R"({"id":"t1","title":"One","messages":[{"text":"long"}],"runs":[1]})"}), SaveMode::full);
    // Three outcomes in one save: the title and runs are replaced, messages is kept by name, and
    // unchangedCollections itself does not reach the stored task.
    save_ok(workspace({R"({"id":"t1","title":"Two","runs":[2],"unchangedCollections":["messages"]})"}), SaveMode::delta);
    EXPECT_EQ(query(store.db(), "SELECT id,json FROM tasks"), (Rows{{"t1", R"({"id":"t1","title":"Two"})"}}));
    EXPECT_EQ(query(store.db(), "SELECT field,json FROM task_collections ORDER BY field"),
              (Rows{{"messages", R"([{"text":"long"}])"}, {"runs", "[2]"}}));

    const Rows stored = everything();
    // After the two explained cases come a collection both sent and named, events, which is not
    // kept this way, a string in place of the array, and a task that has no stored row.
    for (const auto& [snapshot, mode] : std::vector<std::pair<std::string, SaveMode>>{
             {workspace({R"({"id":"t1","unchangedCollections":["artifacts"]})"}), SaveMode::delta},  // not stored
             {workspace({R"({"id":"t1","unchangedCollections":["messages"]})"}), SaveMode::full},    // a full save is whole
             {workspace({R"({"id":"t1","messages":[],"unchangedCollections":["messages"]})"}), SaveMode::delta},
             {workspace({R"({"id":"t1","unchangedCollections":["events"]})"}), SaveMode::delta},
             {workspace({R"({"id":"t1","unchangedCollections":"messages"})"}), SaveMode::delta},
             {workspace({R"({"id":"t9","unchangedCollections":["messages"]})"}), SaveMode::delta}}) {
        EXPECT_FALSE(save(snapshot, mode)) << snapshot;
        EXPECT_EQ(everything(), stored) << snapshot;
    }
}

TEST_F(WorkspaceSave, DeltaSavesAppendNewEventsAndKeepStoredOnesImmutable) {
    save_ok(workspace({task_with_events("t1", {event("e1"), event("e2")})}), SaveMode::full);
    save_ok(workspace({task_with_events("t1", {event("e3")})}), SaveMode::delta);
    // Sending a stored event again with equal content is accepted and writes nothing, so a client
    // may repeat a delta.
    EXPECT_EQ(changes_by(workspace({task_with_events("t1", {event("e3")})}), SaveMode::delta), 0);
    // Positions go on from the stored history: e1 and e2 hold 0 and 1, so e3 gets 2 although it is
    // first in its own snapshot.
    const Rows expected = {{"t1", "e1", "0", compact(event("e1"))},
                           {"t1", "e2", "1", compact(event("e2"))},
                           {"t1", "e3", "2", compact(event("e3"))}};
    EXPECT_EQ(events(), expected);

    const std::string before = read_file(store.file());
    const Rows rows_before = everything();
    // A new task and the new event e4 stand before the conflicting e3, so the comparison below
    // would show either of them if the save were not undone as a whole.
    auto refused = save(workspace({R"({"id":"t9"})", task_with_events("t1", {event("e4"), event("e3", "changed")})}),
                        SaveMode::delta);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Conflicting immutable event; existing history preserved");
    EXPECT_EQ(everything(), rows_before);
    EXPECT_TRUE(read_file(store.file()) == before) << "database file changed";
}

TEST_F(WorkspaceSave, AFullSaveReplacesTheHistoryFromTheSnapshot) {
    save_ok(workspace({task_with_events("t1", {event("e1"), event("e2"), event("e3")})}), SaveMode::full);
    // Positions come from the new order, so e2 gets 0 and e1 gets 1, and e3 disappears because the
    // snapshot no longer has it.
    save_ok(workspace({task_with_events("t1", {event("e2"), event("e1")})}), SaveMode::full);
    EXPECT_EQ(events(), (Rows{{"t1", "e2", "0", compact(event("e2"))}, {"t1", "e1", "1", compact(event("e1"))}}));
    save_ok(workspace({R"({"id":"t1"})"}), SaveMode::full);  // no `events` key erases the history
    EXPECT_TRUE(events().empty());
}

TEST_F(WorkspaceSave, ADeltaSaveWithoutEventsKeepsTheHistoryButDropsTheMarker) {
    save_ok(workspace({task_with_events("t1", {event("e1")})}), SaveMode::full);
    save_ok(workspace({R"({"id":"t1"})"}), SaveMode::delta);
    EXPECT_EQ(events().size(), 1u);
    // Only the marker is gone from the task row. The event row stays, so absence of the marker
    // does not mean absence of history.
    EXPECT_EQ(query(store.db(), "SELECT json FROM tasks"), (Rows{{R"({"id":"t1"})"}}));
}

TEST_F(WorkspaceSave, AbsentKeysTasksAndCollectionsAreDeleted) {
    save_ok(R"({"goals":[],"theme":"dark","tasks":[{"id":"t1","messages":[1],"events":[)" + event("e1") +
                R"(]},{"id":"t2","messages":[2]}]})",
            SaveMode::full);
    // In a delta, too, what is missing is deleted: theme, the whole of t1, and the messages of t2,
    // because they are neither sent nor named as unchanged.
    save_ok(R"({"goals":[],"tasks":[{"id":"t2"}]})", SaveMode::delta);
    EXPECT_EQ(query(store.db(), "SELECT key FROM workspace_fields ORDER BY key"), (Rows{{"goals"}, {"tasks"}}));
    EXPECT_EQ(query(store.db(), "SELECT id,position FROM tasks"), (Rows{{"t2", "0"}}));
    EXPECT_TRUE(query(store.db(), "SELECT * FROM task_collections").empty());
    EXPECT_TRUE(events().empty());  // removed with t1 by the cascade

    // Leaving out the tasks key removes the remaining task and also the tasks field, unlike an
    // empty array, which would keep that field.
    save_ok(R"({"goals":[]})", SaveMode::delta);
    EXPECT_EQ(query(store.db(), "SELECT key FROM workspace_fields"), (Rows{{"goals"}}));
    EXPECT_TRUE(query(store.db(), "SELECT * FROM tasks").empty());
}

TEST_F(WorkspaceSave, MovingATaskRewritesOnlyTheRowsWhoseIndexChanged) {
    save_ok(workspace({R"({"id":"a"})", R"({"id":"b"})", R"({"id":"c"})", R"({"id":"d"})"}), SaveMode::full);
    // Swapping the ends moves d from 3 to 0 and a from 0 to 3, while b and c keep 1 and 2. A count
    // of 2 also rules out passing through temporary positions, which would write the rows more
    // than once.
    EXPECT_EQ(changes_by(workspace({R"({"id":"d"})", R"({"id":"b"})", R"({"id":"c"})", R"({"id":"a"})"}),
                         SaveMode::delta),
              2);
    EXPECT_EQ(query(store.db(), "SELECT id,position,json FROM tasks ORDER BY position"),
              (Rows{{"d", "0", R"({"id":"d"})"}, {"b", "1", R"({"id":"b"})"}, {"c", "2", R"({"id":"c"})"}, {"a", "3", R"({"id":"a"})"}}));
}

TEST_F(WorkspaceSave, RefusedSnapshotsLeaveTheDatabaseExactlyAsItWas) {
    save_ok(workspace({task_with_events("t1", {event("e1")})}), SaveMode::full);
    struct Case {
        std::string snapshot;
        SaveMode mode;
        std::string message;
    };
    // A valid new task put ahead of the faulty one, so that a save which wrote as it went would
    // leave t0 behind.
    const std::string good_task = task_with_events("t0", {});
    // The two snapshots with "goals":[1] also change a stored field, which must not survive the
    // error about tasks. The duplicate event is refused even though both copies are equal, and the
    // last case puts the new e2 before the conflicting e1.
    const Case cases[] = {
        {"5", SaveMode::full, "Workspace must be an object"},
        {"[]", SaveMode::delta, "Workspace must be an object"},
        {R"({"goals":[1],"tasks":{}})", SaveMode::full, "Workspace tasks must be an array"},
        {R"({"goals":[1],"tasks":null})", SaveMode::delta, "Workspace tasks must be an array"},
        {workspace({good_task, "7"}), SaveMode::full, "Task must be an object"},
        {workspace({good_task, R"({"id":5})"}), SaveMode::full, "Task has no identifier"},
        {workspace({good_task, R"({"title":"x"})"}), SaveMode::full, "Task has no identifier"},
        {workspace({good_task, R"({"id":"a.b"})"}), SaveMode::full, "Invalid task, run or member identifier"},
        {workspace({good_task, R"({"id":"t0"})"}), SaveMode::delta, "Duplicate task identifier"},
        {workspace({good_task, R"({"id":"t1","events":{}})"}), SaveMode::full, "Task events must be an array"},
        {workspace({good_task, R"({"id":"t1","events":[3]})"}), SaveMode::full, "Event has no identifier"},
        {workspace({good_task, R"({"id":"t1","events":[{"id":1}]})"}), SaveMode::full, "Event has no identifier"},
        {workspace({good_task, task_with_events("t1", {event("e2", "x", "t0")})}), SaveMode::full,
         "Event does not belong to its task"},
        {workspace({good_task, R"({"id":"t1","events":[{"id":"e","runId":"r","memberId":"m"}]})"}), SaveMode::delta,
         "Event does not belong to its task"},
        {workspace({good_task, R"({"id":"t1","events":[{"id":"e","taskId":"t1","memberId":"m"}]})"}), SaveMode::full,
         "Event has no run"},
        {workspace({good_task, R"({"id":"t1","events":[{"id":"e","taskId":"t1","runId":"r"}]})"}), SaveMode::full,
         "Event has no member"},
        {workspace({good_task, task_with_events("t1", {event("e2"), event("e2")})}), SaveMode::full,
         "Duplicate event identifier in snapshot; source preserved"},
        {workspace({good_task, task_with_events("t1", {event("e2"), event("e1", "other")})}), SaveMode::delta,
         "Conflicting immutable event; existing history preserved"},
    };
    // Read once before the loop, so a change left by one case would show up in the later ones as
    // well.
    const std::string bytes = read_file(store.file());
    const Rows rows = everything();
    for (const auto& c : cases) {
        auto refused = save(c.snapshot, c.mode);
        ASSERT_FALSE(refused) << c.snapshot;
        EXPECT_EQ(refused.error(), c.message) << c.snapshot;
        EXPECT_EQ(everything(), rows) << c.snapshot;
        EXPECT_TRUE(read_file(store.file()) == bytes) << "database file changed by " << c.snapshot;
        // A save that failed without rolling back would leave 0 here, and the next case could not
        // begin its own transaction.
        EXPECT_EQ(sqlite3_get_autocommit(store.db()), 1) << "transaction left open";
    }
}

// A command-line agent's reply and the events it was printed by: member m1 of
// run r1 printed the pieces; the other events must not count.
struct MarkedReply {
    // The defaults describe a piece that belongs to the reply; overriding the kind, member or task
    // gives an event that must be left out.
    static Json output(std::string_view id, std::string_view text, std::string_view kind = "stdout",
                       std::string_view member = "m1", std::string_view task = "t1") {
        return Json{{"id", id}, {"taskId", task}, {"runId", "r1"}, {"memberId", member}, {"kind", kind},
                    {"timestamp", "2026-01-01T00:00:00.000Z"}, {"text", text}};
    }
    // What the page joins the pieces into, and the mark it sends for them.
    static constexpr std::string_view kText = "plain \"quoted\"\n\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80\0\t"sv;
    // The length counts UTF-16 units: 15 up to and including the line feed, 1 each for é, the
    // space, the Chinese character and the next space, 2 for the emoji, and 2 for the NUL and the
    // tab, making 23. In UTF-8 the same text has 28 bytes.
    static Json mark(std::size_t length = 23, std::string_view fingerprint = "441e78ecb14fa395") {
        return Json{{"length", length}, {"fingerprint", fingerprint}};
    }
    // Carries neither text nor mark; the two functions below add one of them each, so the messages
    // differ in nothing else.
    static Json reply(std::string_view member = "m1") {
        return Json{{"id", "runtime:r1:m1:stdout"}, {"role", "assistant"}, {"runId", "r1"}, {"memberId", member},
                    {"createdAt", "2026-01-01T00:00:00.000Z"}, {"streaming", false}};
    }
    static Json whole_reply() {
        Json message = reply();
        // The conversion goes by the view's length, so the NUL inside the text is kept.
        message["text"] = std::string(kText);
        return message;
    }
    static Json marked_reply(Json mark_value = mark()) {
        Json message = reply();
        message[std::string(kReplyTextMark)] = std::move(mark_value);
        return message;
    }
    // The first save: some of the pieces, and events of others that look alike.
    static std::string first_save() {
        // Of the four events only e1 counts towards the reply: e2 has another kind, e3 another
        // member and e4 another task.
        Json t1 = {{"id", "t1"}, {"messages", Json::array()},
                   {"events", {output("e1", "plain \"quoted\"\n"), output("e2", "noise", "stderr"),
                               output("e3", "another member", "stdout", "m2")}}};
        Json t2 = {{"id", "t2"}, {"messages", Json::array()},
                   {"events", {output("e4", "another task", "stdout", "m1", "t2")}}};
        return core::write_json_compact(Json{{"tasks", {t1, t2}}});
    }
    // The save that carries the rest of the pieces with the finished reply in t1 (or t2).
    static std::string last_save(const Json& message, bool all_pieces = true, std::string_view in = "t1") {
        // Joined in stored order, e1 gives 15 units, e5 gives 6, the empty e6 none and e7 the last
        // 2, which matches the mark's 23. The rebuilt text thus spans two saves.
        Json events = {output("e5", "\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80"), output("e6", "")};
        // The explicit length is needed because the piece starts with a NUL, where a plain C
        // string would end. Without this piece the joined text has only 21 units.
        if (all_pieces) events.push_back(output("e7", std::string_view("\0\t", 2)));
        const Json user = {{"id", "u1"}, {"role", "user"}, {"text", "go"}, {"createdAt", "2026-01-01T00:00:00.000Z"}};
        Json t1 = {{"id", "t1"}, {"events", events}, {"messages", {user}}};
        // t2 is sent without an events key, so a delta leaves its stored e4 in place.
        Json t2 = {{"id", "t2"}, {"messages", Json::array()}};
        (in == "t1" ? t1 : t2)["messages"].push_back(message);
        return core::write_json_compact(Json{{"tasks", {t1, t2}}});
    }
};

TEST(ReplyTextMarks, PrintsTextInUtf16CodeUnitsAsThePageDoes) {
    // The page's own figures for the same text (reply_marks.test.ts).
    EXPECT_EQ(print_text(MarkedReply::kText), (TextPrint{23, "441e78ecb14fa395"}));
    // Empty text has a fingerprint of its own, not an empty one.
    EXPECT_EQ(print_text(""), (TextPrint{0, "811c9dc52545f491"}));
}

TEST_F(WorkspaceSave, AReplySentAsAMarkIsStoredByteForByteAsTheReplySentWhole) {
    // A second database receives the reply as plain text and serves as the reference; the
    // fixture's store receives the mark.
    testing::OpenedWorkspace whole;
    for (const auto& snapshot : {MarkedReply::first_save(), MarkedReply::last_save(MarkedReply::whole_reply())}) {
        auto saved = save_snapshot_transaction(whole.db(), json(snapshot), SaveMode::delta);
        ASSERT_TRUE(saved) << saved.error();
    }
    save_ok(MarkedReply::first_save(), SaveMode::delta);
    save_ok(MarkedReply::last_save(MarkedReply::marked_reply()), SaveMode::delta);
    EXPECT_EQ(everything(), everything_in(whole.db()));
    // Resolving the same mark again gives the stored text, so even a repeated save that carries a
    // mark writes no row.
    EXPECT_EQ(changes_by(MarkedReply::last_save(MarkedReply::marked_reply()), SaveMode::delta), 0);
}

TEST_F(WorkspaceSave, AMarkThatDoesNotResolveToItsTextFailsTheSaveAndStoresNothing) {
    save_ok(MarkedReply::first_save(), SaveMode::delta);
    const Rows rows = everything();
    const std::string mismatch(kReplyTextMismatch);
    const std::string malformed = "A reply's text mark is malformed";
    // Text and mark together are refused even when the text is empty; it is the key that counts,
    // not its content.
    Json with_text = MarkedReply::marked_reply();
    with_text["text"] = "";
    // Without the member there is no telling whose pieces to join, so this counts as malformed
    // rather than as a mismatch.
    Json without_member = MarkedReply::marked_reply();
    without_member.erase("memberId");
    // A mismatch is a well-formed mark whose figures differ from the stored pieces, here by one
    // digit, one unit or a missing piece. A malformed one has the wrong shape: uppercase digits, a
    // negative length, or a string instead of an object.
    const std::pair<std::string, std::string> cases[] = {
        {MarkedReply::last_save(MarkedReply::marked_reply(MarkedReply::mark(23, "441e78ecb14fa396"))), mismatch},
        {MarkedReply::last_save(MarkedReply::marked_reply(MarkedReply::mark(22))), mismatch},
        {MarkedReply::last_save(MarkedReply::marked_reply(), false), mismatch},  // a piece not stored
        // Only the saved task's events count, however alike another task's are.
        {MarkedReply::last_save(MarkedReply::marked_reply(), true, "t2"), mismatch},
        {MarkedReply::last_save(MarkedReply::marked_reply(MarkedReply::mark(23, "441E78ECB14FA395"))), malformed},
        {MarkedReply::last_save(MarkedReply::marked_reply(Json{{"length", -1}, {"fingerprint", "441e78ecb14fa395"}})),
         malformed},
        {MarkedReply::last_save(MarkedReply::marked_reply("441e78ecb14fa395")), malformed},
        {MarkedReply::last_save(with_text), malformed},
        {MarkedReply::last_save(without_member), malformed},
    };
    for (const auto& [snapshot, message] : cases) {
        auto refused = save(snapshot, SaveMode::delta);
        ASSERT_FALSE(refused) << snapshot;
        EXPECT_EQ(refused.error(), message) << snapshot;
        // The refused snapshots also bring new events such as e5, so equal rows show that these
        // were not kept without their reply.
        EXPECT_EQ(everything(), rows) << snapshot;
        EXPECT_EQ(sqlite3_get_autocommit(store.db()), 1) << "transaction left open";
    }
}

TEST(BuildTaskCore, DropsExactlyTheKeysStoredApart) {
    // Keys are dropped by name whatever their value, hence the plain numbers. Matching is
    // case-sensitive, so Runs stays.
    EXPECT_EQ(build_task_core(json(R"({"id":"t","runs":1,"events":2,"messages":3,"artifacts":4,"historyPending":5,
                                      "Runs":6,"title":7})")),
              json(R"({"id":"t","Runs":6,"title":7})"));
}

}  // namespace
}  // namespace veltrane::storage
