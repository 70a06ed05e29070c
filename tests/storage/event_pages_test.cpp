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
        Json event = {{"id", "e" + std::to_string(i)}, {"taskId", "t1"}, {"runId", "r"}, {"memberId", "m"}, {"text", ""}};
        if (text_bytes > 0) {
            const std::size_t base = core::write_json_compact(event).size();
            event["text"] = std::string(text_bytes - base, 'x');
        }
        events.push_back(std::move(event));
    }
    const Json snapshot = {{"tasks", Json::array({{{"id", "t1"}, {"events", events}}, {{"id", "t2"}}})}};
    auto saved = with_workspace_connection(
        storage, [&](sqlite3* db) { return save_snapshot_transaction(db, snapshot, SaveMode::full); });
    ASSERT_TRUE(saved) << saved.error();
}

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
    EXPECT_EQ(answer.size(), 3u);
    const Json& events = answer["events"];
    Json first = nullptr;
    if (!events.empty()) first = std::stoi(events[0]["id"].get<std::string>().substr(1));
    return {events.size(), first, answer["next"], answer["through"]};
}

void expect_page(const Page& got, std::size_t count, Json first, Json next, Json through) {
    EXPECT_EQ(got.count, count);
    EXPECT_EQ(got.first, first);
    EXPECT_EQ(got.next, next);
    EXPECT_EQ(got.through, through);
}

class EventPages : public ::testing::Test {
protected:
    testing::TempDir temp;
    WorkspaceStorage storage{temp.path()};
};

TEST_F(EventPages, AnEmptyHistoryIsOneEmptyPage) {
    store_events(storage, 0);
    expect_page(page(storage, -1, std::nullopt, "t2"), 0, nullptr, nullptr, -1);
    expect_page(page(storage, -1, std::nullopt, "unknown-task"), 0, nullptr, nullptr, -1);
    expect_page(page(storage, -1, -1), 0, nullptr, nullptr, -1);
}

TEST_F(EventPages, CountAndBoundaryLimits) {
    store_events(storage, 300);
    expect_page(page(storage, -1, std::nullopt), 256, 0, 255, 299);
    expect_page(page(storage, 255, 299), 44, 256, nullptr, 299);
    expect_page(page(storage, 10, 5), 0, nullptr, nullptr, 5);        // through below after
    expect_page(page(storage, 289, 400), 10, 290, 299, 400);          // beyond the last position
    expect_page(page(storage, 299, 400), 0, nullptr, nullptr, 400);
    expect_page(page(storage, 0, 256), 256, 1, nullptr, 256);         // ends exactly at through
}

TEST_F(EventPages, ExactlyTheCountLimitIsOnePage) {
    store_events(storage, 256);
    expect_page(page(storage, -1, std::nullopt), 256, 0, nullptr, 255);
}

TEST_F(EventPages, ByteLimit) {
    store_events(storage, 5, 200'000);
    expect_page(page(storage, -1, std::nullopt), 2, 0, 1, 4);

    testing::TempDir other;
    WorkspaceStorage exact(other.path());
    store_events(exact, 4, 131'072);  // exactly 512 KiB together
    expect_page(page(exact, -1, std::nullopt), 4, 0, nullptr, 3);
}

TEST_F(EventPages, AnOversizedEventStillFormsAPageOfItsOwn) {
    store_events(storage, 2, 600'000);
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
        EXPECT_EQ(*text, R"({"events":[)" + c.answered + R"(],"next":null,"through":0})") << c.stored;
    }
}

TEST_F(EventPages, AStoredTextThatIsNotJsonFailsTheWholePage) {
    store_events(storage, 3);
    auto damaged = with_workspace_connection(storage, [](sqlite3* db) -> std::expected<int, std::string> {
        sqlite3_exec(db, "UPDATE events SET json='{' WHERE position=1", nullptr, nullptr, nullptr);
        return 0;
    });
    ASSERT_TRUE(damaged);
    auto result = load_event_page(storage, "t1", -1, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "EOF while parsing a value at line 1 column 1 in " + (temp.path() / "workspace.sqlite3").string());
}

}  // namespace
}  // namespace veltrane::storage
