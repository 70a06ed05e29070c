/*
 * Checks how a task's stored events are cut into pages and how each page is written. The tests
 * save events through the ordinary snapshot save, in some cases overwrite the stored text by SQL,
 * and then load pages. A page starts after the position "after" and runs up to and including
 * "through"; its "next" is the "after" of the following request, or null at the end. Pages are
 * limited both by event count and by stored bytes. The rows form of a page must rebuild to the
 * same events as the plain form.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "storage/event_pages.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_connection.hpp"
#include "storage/workspace_save.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;

// A task `t1` whose stored events are at positions 0..count-1, each event's
// stored text `text_bytes` long (when given).
void store_events(WorkspaceStorage& storage, int count, std::size_t text_bytes = 0) {
    Json events = Json::array();
    for (int i = 0; i < count; ++i) {
        // The number in the id equals the event's position, which page() relies on to tell where a
        // page starts.
        Json event = {{"id", "e" + std::to_string(i)}, {"taskId", "t1"}, {"runId", "r"}, {"memberId", "m"}, {"text", ""}};
        if (text_bytes > 0) {
            // The length with an empty text is measured first and the rest filled with x, which
            // needs no escaping. For e0 the base is 62 bytes, so a target of 131,072 takes 131,010
            // of them. A target below the base would wrap around in the unsigned subtraction.
            const std::size_t base = core::write_json_compact(event).size();
            event["text"] = std::string(text_bytes - base, 'x');
        }
        events.push_back(std::move(event));
    }
    // t2 is saved without an events member, giving the tests a known task that has no history.
    const Json snapshot = {{"tasks", Json::array({{{"id", "t1"}, {"events", events}}, {{"id", "t2"}}})}};
    auto saved = with_workspace_connection(
        storage, [&](sqlite3* db) { return save_snapshot_transaction(db, snapshot, SaveMode::full); });
    ASSERT_TRUE(saved) << saved.error();
}

// Default values, a zero count and null members, are what page() returns after a failed load, so
// the comparisons that follow still run and report.
struct Page {
    std::size_t count;
    Json first;  // position of the first event, or null
    Json next;
    Json through;
};

Page page(WorkspaceStorage& storage, std::int64_t after, std::optional<std::int64_t> through,
          const std::string& task = "t1") {
    auto text = load_event_page(storage, task, after, through);
    EXPECT_TRUE(text) << text.error();
    if (!text) return {};
    const Json answer = testing::json(*text);
    // Exactly events, next and through; a new member in the answer has to be admitted here.
    EXPECT_EQ(answer.size(), 3u);
    const Json& events = answer["events"];
    Json first = nullptr;
    // Drops the leading "e": "e290" gives 290.
    if (!events.empty()) first = std::stoi(events[0]["id"].get<std::string>().substr(1));
    return {events.size(), first, answer["next"], answer["through"]};
}

// The last three are Json so that a caller can pass either a position or nullptr for null.
void expect_page(const Page& got, std::size_t count, Json first, Json next, Json through) {
    EXPECT_EQ(got.count, count);
    EXPECT_EQ(got.first, first);
    EXPECT_EQ(got.next, next);
    EXPECT_EQ(got.through, through);
}

class EventPages : public ::testing::Test {
protected:
    // Declared before storage, which is built from its path and must be destroyed before the
    // folder is.
    testing::TempDir temp;
    WorkspaceStorage storage{temp.path()};
};

TEST_F(EventPages, AnEmptyHistoryIsOneEmptyPage) {
    store_events(storage, 0);
    // Without a given boundary the answer reports the last position, which is -1 when there are no
    // events. An unknown task gets the same answer and no error.
    expect_page(page(storage, -1, std::nullopt, "t2"), 0, nullptr, nullptr, -1);
    expect_page(page(storage, -1, std::nullopt, "unknown-task"), 0, nullptr, nullptr, -1);
    expect_page(page(storage, -1, -1), 0, nullptr, nullptr, -1);
}

TEST_F(EventPages, CountAndBoundaryLimits) {
    store_events(storage, 300);
    // 300 events exceed the limit of 256, so positions 0 to 255 come first and next is 255.
    // Passing that back with the reported boundary 299 yields the remaining 44, from 256 on.
    expect_page(page(storage, -1, std::nullopt), 256, 0, 255, 299);
    expect_page(page(storage, 255, 299), 44, 256, nullptr, 299);
    expect_page(page(storage, 10, 5), 0, nullptr, nullptr, 5);        // through below after
    // Next is 299 and not null because the last event found lies below the requested 400. The
    // request after it finds nothing, and only then does next become null.
    expect_page(page(storage, 289, 400), 10, 290, 299, 400);          // beyond the last position
    expect_page(page(storage, 299, 400), 0, nullptr, nullptr, 400);
    // Positions 1 to 256 fill the page completely, yet next is null since the last one is the
    // boundary itself.
    expect_page(page(storage, 0, 256), 256, 1, nullptr, 256);         // ends exactly at through
}

TEST_F(EventPages, ExactlyTheCountLimitIsOnePage) {
    store_events(storage, 256);
    // A full page alone does not imply another one: the last position, 255, has been reached.
    expect_page(page(storage, -1, std::nullopt), 256, 0, nullptr, 255);
}

TEST_F(EventPages, ByteLimit) {
    store_events(storage, 5, 200'000);
    // Two events take 400,000 bytes; a third would make 600,000, above the limit of 524,288.
    expect_page(page(storage, -1, std::nullopt), 2, 0, 1, 4);

    testing::TempDir other;
    WorkspaceStorage exact(other.path());
    store_events(exact, 4, 131'072);  // exactly 512 KiB together
    // 4 times 131,072 is 524,288, so the limit is inclusive. It counts the stored texts alone, as
    // the brackets and commas around them would already exceed it.
    expect_page(page(exact, -1, std::nullopt), 4, 0, nullptr, 3);
}

TEST_F(EventPages, AnOversizedEventStillFormsAPageOfItsOwn) {
    store_events(storage, 2, 600'000);
    // The first event is taken even though it is over the byte limit by itself; otherwise the page
    // would be empty and the cursor could not move past it.
    expect_page(page(storage, -1, std::nullopt), 1, 0, 0, 1);
    expect_page(page(storage, 0, std::nullopt), 1, 1, nullptr, 1);
}

TEST_F(EventPages, RefusedArgumentsAreReportedAfterTheDatabaseOpened) {
    store_events(storage, 1);
    struct Case {
        std::string task;
        std::int64_t after;
        std::optional<std::int64_t> through;
        std::string message;
    };
    // The last case breaks all three rules and gets the identifier message, so the identifier is
    // checked first. For both numbers -1 is still valid and -2 is the first refused value.
    const Case cases[] = {
        {"t1", -2, std::nullopt, "Invalid history cursor"},
        {"t1", -1, -2, "Invalid history boundary"},
        {"a/b", -1, std::nullopt, "Invalid task, run or member identifier"},
        {"a/b", -2, -2, "Invalid task, run or member identifier"},
    };
    for (const auto& c : cases) {
        auto result = load_event_page(storage, c.task, c.after, c.through);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
    }
    auto guard = storage.database.lock();
    ASSERT_TRUE(guard);
    // Autocommit is 1 only outside a transaction, so a refusal must not leave one open on the
    // connection that later calls share.
    EXPECT_EQ(sqlite3_get_autocommit((**guard)->handle()), 1);
}

TEST_F(EventPages, StoredTextsAnswerAsCompactJson) {
    store_events(storage, 1);
    struct Case {
        std::string stored;
        std::string answered;
    };
    const Case cases[] = {
        // Compact text goes as it is stored, whatever its key order.
        {R"({"taskId":"t1","id":"e0","text":"a b\n"})", R"({"taskId":"t1","id":"e0","text":"a b\n"})"},
        // Blanks between tokens are left out; those inside strings stay.
        {" {\"id\" : \"e0\",\n \"text\":\"a b\"}\t", R"({"id":"e0","text":"a b"})"},
    };
    for (const auto& c : cases) {
        // Writing the column directly keeps the blanks and key order of the case; a save would
        // write the event as compact JSON of its own.
        auto stored = with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<int, std::string> {
            auto update = Statement::prepare(db, "UPDATE events SET json=?1 WHERE position=0");
            if (!update) return std::unexpected(update.error());
            update->bind(1, c.stored);
            auto done = update->step();
            if (!done) return std::unexpected(done.error());
            return 0;
        });
        ASSERT_TRUE(stored) << stored.error();
        auto text = load_event_page(storage, "t1", -1, std::nullopt);
        ASSERT_TRUE(text) << text.error();
        // Compared as text, because parsing both sides would hide differences in blanks and key
        // order.
        EXPECT_EQ(*text, R"({"events":[)" + c.answered + R"(],"next":null,"through":0})") << c.stored;
    }
}

// The events of a page written as rows, rebuilt as the page rebuilds them.
Json events_of_rows(const Json& answer) {
    // The order of these keys is the column order of a row, so both must change together.
    static const char* const keys[] = {"id", "taskId", "runId", "memberId", "timestamp", "kind", "text", "exitCode"};
    const Json& names = answer.at("names");
    Json events = Json::array();
    for (const Json& row : answer.at("rows")) {
        // An event that does not fit the columns is sent as an object and taken over unchanged.
        if (!row.is_array()) {
            events.push_back(row);
            continue;
        }
        Json event = Json::object();
        // The loop ends with the row: seven values mean the event had no exitCode, while an eighth
        // value of null means it had one that was null.
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Columns 1, 2, 3 and 5 (taskId, runId, memberId and kind) hold indexes into names;
            // the others hold the value itself.
            const bool named = i == 1 || i == 2 || i == 3 || i == 5;
            event[keys[i]] = named ? names.at(row[i].get<std::size_t>()) : row[i];
        }
        events.push_back(std::move(event));
    }
    return events;
}

TEST_F(EventPages, RowsRebuildEveryStoredEventExactly) {
    // The stored texts of one page, of every shape a history holds and of
    // shapes that must go as they are.
    const std::string stored[] = {
        R"({"id":"e0","taskId":"t1","runId":"r1","memberId":"m","timestamp":"2026-01-01T00:00:00.000Z","kind":"stdout","text":"{\"type\":\"x\"}"})",
        R"({"id":"e1","taskId":"t1","runId":"r2","memberId":"m","timestamp":"t","kind":"completed","text":"","exitCode":0})",
        R"({"id":"e2","taskId":"t1","runId":"r1","memberId":"m2","timestamp":"t","kind":"failed","text":"x","exitCode":null})",
        R"({"id":"e3","taskId":"t1","runId":"r1","memberId":"m","timestamp":"t","kind":"stderr","text":"a \"b\" \\ \u00e9 é\n\t","exitCode":-1})",
        // Quotes and member names inside the values.
        R"({"id":"e4\",\"taskId\":","taskId":"t1","runId":"r\\","memberId":"m","timestamp":"t","kind":"kind\"","text":"}"})",
        R"({"taskId":"t1","id":"e5","runId":"r1","memberId":"m","timestamp":"t","kind":"stdout","text":"out of order"})",
        R"({"id":"e6","taskId":"t1","runId":"r1","memberId":"m","timestamp":"t","kind":"stdout","text":"x","extra":[1,{"a":2}]})",
        R"({"id":"e7","taskId":"t1","runId":"r1","memberId":7,"timestamp":"t","kind":"stdout","text":"x"})",
        R"({"id":"e8","taskId":"t1","runId":"r1","memberId":"m","timestamp":"t","kind":"stdout","text":"x","exitCode":{"code":1}})",
        R"({"id":"e9","taskId":"t1","runId":"r1"})",
        R"({"id":"e9","taskId":"t1","runId":"r1","memberId":"m","timestamp":"t","kind":"stdout","text":"x","id":"e9b"})",
        // As a save stores them, in the order of their names.
        R"({"exitCode":3,"id":"e10","kind":"completed","memberId":"m","runId":"r1","taskId":"t1","text":"","timestamp":"t"})",
        " {\"id\" : \"e11\", \"taskId\":\"t1\",\"runId\":\"r1\",\"memberId\":\"m\",\"timestamp\":\"t\",\"kind\":\"stdout\",\"text\":\"\"}",
        R"({"id":"","taskId":"","runId":"","memberId":"","timestamp":"","kind":"","text":""})",
    };
    // Placeholder events create positions 0 to 13 first; their text is then replaced, so an index
    // in the array is also the position and, in the full page, the row number.
    store_events(storage, static_cast<int>(std::size(stored)));
    auto updated = with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<int, std::string> {
        for (std::size_t i = 0; i < std::size(stored); ++i) {
            auto update = Statement::prepare(db, "UPDATE events SET json=?1 WHERE task_id='t1' AND position=?2");
            if (!update) return std::unexpected(update.error());
            update->bind(1, stored[i]).bind(2, static_cast<std::int64_t>(i));
            if (auto done = update->step(); !done) return std::unexpected(done.error());
        }
        return 0;
    });
    ASSERT_TRUE(updated) << updated.error();

    // The whole history, positions 4 to 6, and 12 to 13. Pages that start later show that indexes
    // refer to the names sent with that same page.
    for (const auto& [after, through] : {std::pair<std::int64_t, std::optional<std::int64_t>>{-1, std::nullopt},
                                         {3, 6}, {11, std::nullopt}}) {
        auto events = load_event_page(storage, "t1", after, through);
        auto rows = load_event_page(storage, "t1", after, through, PageForm::rows);
        ASSERT_TRUE(events && rows);
        const Json plain = testing::json(*events);
        const Json compact = testing::json(*rows);
        EXPECT_EQ(events_of_rows(compact), plain["events"]) << after;
        EXPECT_EQ(compact["next"], plain["next"]);
        EXPECT_EQ(compact["through"], plain["through"]);
    }
    // Each name once, in the order first met.
    const Json first = testing::json(*load_event_page(storage, "t1", -1, std::nullopt, PageForm::rows));
    // e0 supplies indexes 0 to 3 in column order, e1 adds r2 as 4 and completed as 5, and so on.
    // The empty name comes last, from the final event.
    EXPECT_EQ(first["names"], Json::array({"t1", "r1", "m", "stdout", "r2", "completed", "m2", "failed", "stderr",
                                           "r\\", "kind\"", ""}));
    // 0, 4, 2 and 5 are indexes for t1, r2, m and completed; the closing 0 is the exit code
    // itself.
    EXPECT_EQ(first["rows"][1], Json::array({"e1", 0, 4, 2, "t", 5, "", 0}));
    for (const int row : {0, 1, 2, 3, 4, 5, 11, 12, 13}) EXPECT_TRUE(first["rows"][row].is_array()) << row;
    // These stay objects because a row could not carry them exactly: an extra member, a numeric
    // memberId, an object as exitCode, missing members, and a repeated id.
    for (const int row : {6, 7, 8, 9, 10}) EXPECT_TRUE(first["rows"][row].is_object()) << row;
    // Stored with exitCode first, yet the columns come out in the fixed order.
    EXPECT_EQ(first["rows"][11], Json::array({"e10", 0, 1, 2, "t", 5, "", 3}));
}

TEST_F(EventPages, AStoredTextThatIsNotJsonFailsTheWholePage) {
    store_events(storage, 3);
    auto damaged = with_workspace_connection(storage, [](sqlite3* db) -> std::expected<int, std::string> {
        // Only the middle event is damaged, yet the load must fail as a whole and not skip it or
        // return the good events around it.
        sqlite3_exec(db, "UPDATE events SET json='{' WHERE position=1", nullptr, nullptr, nullptr);
        return 0;
    });
    ASSERT_TRUE(damaged);
    auto result = load_event_page(storage, "t1", -1, std::nullopt);
    ASSERT_FALSE(result);
    // The text ends after its single character, hence column 1; the message also names the
    // database file.
    EXPECT_EQ(result.error(), "EOF while parsing a value at line 1 column 1 in " + (temp.path() / "workspace.sqlite3").string());
}

}  // namespace
}  // namespace veltrane::storage
