// Event pages, trace read-back, storage size, export and the previous
// brand's data, as the page and the start-up see them through veltrane-cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/runtime_event.hpp"
#include "core/text.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::CmdResult;
using testing::TempDir;
using testing::write_file;

// The arguments are serialized and spliced into the line as they are, so one call gives one
// complete JSON request. The command name goes in unescaped and must hold no quote or backslash.
std::string request(int id, std::string_view command, const Json& args = Json::object()) {
    return core::fill(R"({"id":{},"cmd":"{}","args":{}})", {std::to_string(id), command, core::write_json_compact(args)});
}

// Only the id follows from the index; all events share task t1, run r1 and member m1, so they form
// a single history. A large text_bytes makes one event heavy enough to end a page by size.
Json event(int index, std::string_view timestamp = "2026-01-01T00:00:00.000Z", std::size_t text_bytes = 10) {
    return {{"id", "e" + std::to_string(index)}, {"taskId", "t1"},      {"runId", "r1"},
            {"memberId", "m1"},                  {"timestamp", timestamp}, {"kind", "stdout"},
            {"text", std::string(text_bytes, 'x')}};
}

// The record comes from the application's own serializer, so the tests can compare answers with it
// byte for byte. The line feed marks the record as complete, which the trace tests depend on.
std::string trace_line(int index, std::string_view timestamp) {
    return core::runtime_event_to_json({"e" + std::to_string(index), "t1", "r1", "m1", std::string(timestamp),
                                        core::RuntimeEventKind::stdout_, "x", std::nullopt}) +
           "\n";
}

// Each run gets the same temporary home as XDG_DATA_HOME, so what one run stores is there for the
// next, and each test starts with an empty home.
class HistoryCommands : public ::testing::Test {
protected:
    CmdResult run(const std::vector<std::string>& requests) {
        return testing::run_cmd(requests, {{"XDG_DATA_HOME", home.path().string()}});
    }
    // Replaces the workspace with a single task t1 holding these events. ASSERT_EQ returns from
    // this helper alone, which therefore has to be void; the calling test goes on.
    void save_events(const Json& events) {
        auto saved = run({request(1, "save_state", {{"state", {{"tasks", Json::array({{{"id", "t1"}, {"events", events}}})}}}})});
        ASSERT_EQ(saved.answer(1), Json({{"id", 1}, {"ok", nullptr}}));
    }
    fs::path data_dir() const { return home.path() / "dev.veltrane.app"; }
    TempDir home;
};

// Reduces a page to [event count, first id, next, through], so a page of 256 events can be checked
// in one line. An empty page gives null for the first id instead of indexing into an empty array.
Json page_summary(const Json& answer) {
    const Json& page = answer["ok"];
    return {page["events"].size(), page["events"].empty() ? Json(nullptr) : page["events"][0]["id"], page["next"],
            page["through"]};
}

TEST_F(HistoryCommands, AThreeHundredEventHistoryPagesBack) {
    Json events = Json::array();
    for (int i = 0; i < 300; ++i) events.push_back(event(i));
    save_events(events);
    // The cursor is the index of the last event already seen, so -1 asks from the beginning.
    // Requests 3 to 7 each break one rule and must fail without disturbing the others.
    auto pages = run({request(1, "load_task_event_page", {{"taskId", "t1"}, {"after", -1}}),
                      request(2, "load_task_event_page", {{"taskId", "t1"}, {"after", 255}, {"through", 299}}),
                      request(3, "load_task_event_page", {{"taskId", "t1"}, {"after", -2}}),
                      request(4, "load_task_event_page", {{"taskId", "t1"}, {"after", -1}, {"through", -2}}),
                      request(5, "load_task_event_page", {{"taskId", "t/1"}, {"after", -1}, {"through", nullptr}}),
                      request(6, "load_task_event_page", {{"taskId", "t1"}, {"after", 1.5}}),
                      request(7, "load_task_event_page", {{"taskId", "t1"}, {"after", "3"}})});
    // 300 events have the indexes 0 to 299. The first page stops at 256 events, so its last index,
    // 255, comes back as next, and through is 299.
    EXPECT_EQ(page_summary(pages.answer(1)), Json::parse(R"([256,"e0",255,299])"));
    EXPECT_EQ(pages.answer(1)["ok"]["events"][255], event(255));
    // Continuing after 255 leaves 300 - 256 = 44 events, starting with e256. A null next tells the
    // caller that the history is finished.
    EXPECT_EQ(page_summary(pages.answer(2)), Json::parse(R"([44,"e256",null,299])"));
    EXPECT_EQ(pages.answer(3)["err"], "Invalid history cursor");
    EXPECT_EQ(pages.answer(4)["err"], "Invalid history boundary");
    // The slash in the task id is what gets refused here; the null boundary beside it draws no
    // error of its own.
    EXPECT_EQ(pages.answer(5)["err"], "Invalid task, run or member identifier");
    EXPECT_EQ(pages.answer(6)["err"],
              "invalid args `after` for command `load_task_event_page`: invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(pages.answer(7)["err"],
              "invalid args `after` for command `load_task_event_page`: invalid type: string \"3\", expected i64");
}

TEST_F(HistoryCommands, AnOversizedEventIsAPageOfItsOwn) {
    // Two events would fit a page by count, so only the 600,000 bytes of text can split them. The
    // big event is still handed out whole, with next 0, and the cursor can move past it to e1.
    save_events(Json::array({event(0, "T", 600'000), event(1)}));
    auto pages = run({request(1, "load_task_event_page", {{"taskId", "t1"}, {"after", -1}}),
                      request(2, "load_task_event_page", {{"taskId", "t1"}, {"after", 0}})});
    EXPECT_EQ(page_summary(pages.answer(1)), Json::parse(R"([1,"e0",0,1])"));
    EXPECT_EQ(page_summary(pages.answer(2)), Json::parse(R"([1,"e1",null,1])"));
}

TEST_F(HistoryCommands, TracesGiveBackWhatStorageLacksInTimestampOrder) {
    save_events(Json::array({event(1, "2026-01-01T00:00:01.000Z"), event(2, "2026-01-01T00:00:02.000Z")}));
    const auto trace = data_dir() / "traces" / "t1" / "r1" / "m1.jsonl";
    fs::create_directories(trace.parent_path());
    // The file holds e1, e2, e4, e3 and a cut-off e5. The two known ids are filtered out, the
    // other two have to be put in order, and the tail without a line feed is passed over without
    // an error.
    write_file(trace, trace_line(1, "2026-01-01T00:00:01.000Z") + trace_line(2, "2026-01-01T00:00:02.000Z") +
                          trace_line(4, "2026-01-01T00:00:04.000Z") + trace_line(3, "2026-01-01T00:00:03.000Z") +
                          R"({"id":"e5","taskId":"t1")");  // still being written
    // The known ids are grouped by task, and they name exactly the two events that save_events
    // stored.
    const Json args = {{"refs", Json::array({{{"taskId", "t1"}, {"runId", "r1"}, {"memberId", "m1"}}})},
                       {"knownEventIds", {{"t1", {"e1", "e2"}}}}};
    auto recovered = run({request(1, "load_trace_events", args)});
    const std::string text = recovered.stdout_text;
    const auto record = [](int index, std::string_view timestamp) {
        std::string line = trace_line(index, timestamp);
        line.pop_back();  // the answer holds each record as its trace line without the line feed
        return line;
    };
    // Comparing the raw line also fixes the key order inside each record and shows that nothing
    // else was returned. e3 comes first although the file has it after e4.
    EXPECT_EQ(text, R"({"id":1,"ok":[)" + record(3, "2026-01-01T00:00:03.000Z") + "," +
                        record(4, "2026-01-01T00:00:04.000Z") + "]}\n");

    // This time the short record ends with a line feed, so it counts as complete and its missing
    // field is an error. Lines are counted from 1, and the good first line does not rescue the
    // call.
    write_file(trace, trace_line(1, "T") + "{\"id\":\"e5\"}\n");
    auto corrupt = run({request(1, "load_trace_events", args)});
    EXPECT_EQ(corrupt.answer(1)["err"],
              core::fill("Corrupt trace {} line 2: missing field `taskId`; original file preserved", {trace.string()}));
}

TEST_F(HistoryCommands, StorageInfoCountsTheBytesOfEveryFileUnderTheDataDirectory) {
    save_events(Json::array({event(1)}));
    fs::create_directories(data_dir() / "traces" / "t1" / "r1");
    write_file(data_dir() / "traces" / "t1" / "r1" / "m1.jsonl", trace_line(1, "T"));
    // The export adds a file under exports, so the total has to cover the database, a trace and an
    // export at different depths.
    auto exported = run({request(1, "export_task", {{"task", {{"id", "t1"}, {"title", "x"}}}})});
    auto info = run({request(1, "storage_info")});

    std::uintmax_t expected = 0;  // what `du -b` adds up for the files alone
    for (const auto& entry : fs::recursive_directory_iterator(data_dir())) {
        // Directories have sizes of their own on disk, but these are left out of the sum.
        if (entry.is_regular_file()) expected += entry.file_size();
    }
    EXPECT_EQ(info.answer(1)["ok"], Json({{"path", data_dir().string()}, {"bytes", expected}}));
    // Sorted keys would put bytes before path; the raw text fixes that path is written first.
    EXPECT_TRUE(info.stdout_text.starts_with(R"({"id":1,"ok":{"path":)"));
}

TEST_F(HistoryCommands, ExportWritesAPrettyPrivateFileUnderExports) {
    // The keys are given as id, b, A, so the sorted output below cannot come from keeping the
    // order of input.
    auto result = run({request(1, "export_task", {{"task", {{"id", "t1"}, {"b", 1}, {"A", Json::array()}}}}),
                       request(2, "export_task", {{"task", {{"id", 7}}}})});
    const fs::path path = result.answer(1)["ok"].get<std::string>();
    EXPECT_EQ(path.parent_path(), data_dir() / "exports");
    // regex_match has to cover the whole name: the task id, a hyphen, 36 hex digits or hyphens,
    // and the extension.
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("t1-[0-9a-f-]{36}\\.json")));
    // Keys are in byte order, which puts the capital A before b. The indent is two spaces, and no
    // line feed follows the last brace.
    EXPECT_EQ(testing::read_file(path), "{\n  \"A\": [],\n  \"b\": 1,\n  \"id\": \"t1\"\n}");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A numeric id is treated like a missing one, since the identifier has to be a string.
    EXPECT_EQ(result.answer(2)["err"], "Task has no identifier");
}

// Puts the old directory beside the new one in the same home, where start-up looks for it.
class PreviousBrandStart : public HistoryCommands {
protected:
    fs::path previous() const { return home.path() / "dev.lumentarium.app"; }

    // The previous brand's data as its application left it.
    void make_previous() {
        // The data is made in another home and then moved. Saving in this home would create
        // data_dir(), and an existing data directory keeps the takeover from happening.
        TempDir elsewhere;
        const Json state = {{"goals", Json::array({"old goal"})},
                            {"tasks", Json::array({{{"id", "t1"}, {"events", Json::array({event(1)})}}})}};
        auto saved = testing::run_cmd({request(1, "save_state", {{"state", state}})},
                                      {{"XDG_DATA_HOME", elsewhere.path().string()}});
        ASSERT_EQ(saved.answer(1)["ok"], nullptr);
        fs::create_directories(elsewhere.path() / "dev.veltrane.app" / "traces" / "t1" / "r1");
        write_file(elsewhere.path() / "dev.veltrane.app" / "traces" / "t1" / "r1" / "m1.jsonl", trace_line(1, "T"));
        fs::create_directories(elsewhere.path() / "dev.veltrane.app" / "exports" / "nested" / "deeper");
        write_file(elsewhere.path() / "dev.veltrane.app" / "exports" / "nested" / "deeper" / "x.json", "{}");
        // The rename works only while both temporary directories are on the same file system.
        fs::rename(elsewhere.path() / "dev.veltrane.app", previous());
    }
    std::string fingerprint(const fs::path& root) {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // A regular file adds its path and its content, such as
            // "exports/nested/deeper/x.json={}", and anything else adds its path and a slash.
            // Added, missing and altered files therefore all show up in a comparison.
            all += fs::relative(entry.path(), root).string() + (entry.is_regular_file() ? "=" + testing::read_file(entry.path()) : "/") + "\n";
        }
        return all;
    }
};

TEST_F(PreviousBrandStart, TheFirstStartTakesTheDataOverAndLaterStartsLeaveItAlone) {
    make_previous();
    const std::string before = fingerprint(previous());
    auto first = run({request(1, "load_state")});
    EXPECT_EQ(first.exit_status, 0) << first.stderr_text;
    EXPECT_EQ(first.answer(1)["ok"]["goals"], Json::array({"old goal"}));
    EXPECT_EQ(fingerprint(previous()), before);
    // The copy matches down to the bytes of the database, so neither the takeover nor the load
    // that followed it changed the contents.
    EXPECT_EQ(fingerprint(data_dir()), before);

    // A file that turns up in the old directory after the first start shows whether a later start
    // copies again.
    write_file(previous() / "exports" / "after.json", "{}");
    auto second = run({request(1, "storage_info")});
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_FALSE(fs::exists(data_dir() / "exports" / "after.json"));
}

TEST_F(PreviousBrandStart, RefusedMigrationsEndStartUpWithTheirMessageOnStandardError) {
    make_previous();
    // The target is looked up beside the link, in exports/nested, where there is no x.json, so the
    // link dangles. It sits deep in the tree, so the check has to reach below the top level.
    fs::create_symlink("x.json", previous() / "exports" / "nested" / "link");
    const std::string before = fingerprint(previous());
    auto refused = run({request(1, "load_state")});
    EXPECT_EQ(refused.exit_status, 101);
    EXPECT_EQ(refused.stderr_text,
              "Failed to setup app: error encountered during setup hook: Previous app data contains a symlink or "
              "special file; preserved\n");
    // The request was already waiting, yet it gets no answer, because start-up ends before any
    // command is served.
    EXPECT_TRUE(refused.lines.empty());
    // A half-copied directory left here would count as existing data at the next start and hide
    // the old data for good.
    EXPECT_FALSE(fs::exists(data_dir()));
    EXPECT_EQ(fingerprint(previous()), before);
}

TEST_F(PreviousBrandStart, AnExistingDataDirectoryIsUsedAsItIs) {
    make_previous();
    // Even an empty directory counts as existing data: the load answers null, not the old goals.
    fs::create_directories(data_dir());
    auto started = run({request(1, "load_state")});
    EXPECT_EQ(started.exit_status, 0);
    EXPECT_EQ(started.answer(1)["ok"], nullptr);
}

}  // namespace
}  // namespace veltrane::storage
