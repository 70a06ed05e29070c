// The four workspace storage commands as the page sees them, through veltrane-cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/text.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using testing::CmdResult;
using testing::read_file;
using testing::run_cmd;
using testing::TempDir;
using testing::write_file;

// Takes the arguments as raw text, so a test can send repeated keys and a chosen key order, which
// a Json object would not keep.
std::string text_request(int id, std::string_view command, std::string_view args = "{}") {
    return core::fill(R"({"id":{},"cmd":"{}","args":{}})", {std::to_string(id), command, args});
}

// The answer line of `id` exactly as veltrane-cmd wrote it.
std::string answer_text(const CmdResult& result, int id) {
    // The comma after the number belongs to the prefix, so a search for id 1 does not stop at the
    // answer for id 10.
    const std::string prefix = core::fill(R"({"id":{},)", {std::to_string(id)});
    std::size_t start = 0;
    while (start < result.stdout_text.size()) {
        const auto end = result.stdout_text.find('\n', start);
        const std::string line = result.stdout_text.substr(start, end - start);
        if (line.starts_with(prefix)) return line;
        // The last line may lack its line feed; substr has then already taken the rest of the
        // text, and there is nothing further to search.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ADD_FAILURE() << "no answer " << id << " in " << result.stdout_text << result.stderr_text;
    // The empty string lets the caller's comparison fail as well, after the message above has
    // shown the whole output.
    return {};
}

// Holds one temporary data home per test. Data passes from one run to the next only through the
// files in it, which the tests also open directly.
class StorageCommands : public ::testing::Test {
protected:
    CmdResult run(const std::vector<std::string>& requests) {
        return run_cmd(requests, {{"XDG_DATA_HOME", data_home.path().string()}});
    }
    std::filesystem::path data_dir() const { return data_home.path() / "dev.veltrane.app"; }
    std::filesystem::path database() const { return data_dir() / "workspace.sqlite3"; }
    TempDir data_home;
};

// The keys are deliberately out of sorted order, so the answers show the stored form. Task t1 has
// events and a historyPending flag, while t2 has no events key at all. In these raw strings a\tb
// is a JSON escape, not a tab character.
constexpr const char* kSnapshot =
    R"({"state":{"settings":{"theme":"dark","fontSize":14},"goals":[{"id":"g1"}],"tasks":[)"
    R"({"id":"t1","title":"Write","runs":[{"id":"r1"}],"messages":[],"historyPending":true,"events":[)"
    R"({"id":"e1","taskId":"t1","runId":"r1","memberId":"m1","kind":"stdout","text":"a\tb","timestamp":"2026-01-01T00:00:00.000Z"},)"
    R"({"id":"e2","taskId":"t1","runId":"r1","memberId":"m1","kind":"completed","text":"done","exitCode":0,"timestamp":"2026-01-01T00:00:01.000Z"}]},)"
    R"({"id":"t2","title":"Idle","runs":[]}]}})";

TEST_F(StorageCommands, AFreshDataDirectoryAnswersNullAndASaveCreatesAPrivateVersionOneDatabase) {
    // Both loads run before anything was saved, and an empty workspace is answered with null, not
    // with an error or an empty object.
    auto fresh = run({text_request(1, "load_workspace_summary"), text_request(2, "load_state")});
    EXPECT_EQ(answer_text(fresh, 1), R"({"id":1,"ok":null})");
    EXPECT_EQ(answer_text(fresh, 2), R"({"id":2,"ok":null})");

    auto saved = run({text_request(1, "save_state", kSnapshot)});
    EXPECT_EQ(answer_text(saved, 1), R"({"id":1,"ok":null})");
    EXPECT_EQ(testing::file_mode(database()), 0600u);
    EXPECT_EQ(testing::file_mode(data_dir()), 0700u);
    // Version 1 is what the application writes; the test for newer databases sets 2 to go just
    // beyond it.
    EXPECT_EQ(testing::sqlite_cli(database(), "PRAGMA user_version;"), "1\n");
}

TEST_F(StorageCommands, LoadsAnswerTheStoredSnapshotByteForByte) {
    run({text_request(1, "save_state", kSnapshot)});
    auto loaded = run({text_request(1, "load_workspace_summary"), text_request(2, "load_state")});
    // The summary gives each task an empty events list, even t2, which was saved without one. Only
    // t1 keeps historyPending, as only t1 has events left to fetch.
    EXPECT_EQ(answer_text(loaded, 1),
              R"({"id":1,"ok":{"goals":[{"id":"g1"}],"settings":{"fontSize":14,"theme":"dark"},"tasks":[)"
              R"({"events":[],"historyPending":true,"id":"t1","messages":[],"runs":[{"id":"r1"}],"title":"Write"},)"
              R"({"events":[],"id":"t2","runs":[],"title":"Idle"}]}})");
    // The full load puts the events back and drops historyPending, since nothing is pending any
    // more. No events key is made up for t2.
    EXPECT_EQ(answer_text(loaded, 2),
              R"({"id":2,"ok":{"goals":[{"id":"g1"}],"settings":{"fontSize":14,"theme":"dark"},"tasks":[)"
              R"({"events":[{"id":"e1","kind":"stdout","memberId":"m1","runId":"r1","taskId":"t1","text":"a\tb","timestamp":"2026-01-01T00:00:00.000Z"},)"
              R"({"exitCode":0,"id":"e2","kind":"completed","memberId":"m1","runId":"r1","taskId":"t1","text":"done","timestamp":"2026-01-01T00:00:01.000Z"}],)"
              R"("id":"t1","messages":[],"runs":[{"id":"r1"}],"title":"Write"},)"
              R"({"id":"t2","runs":[],"title":"Idle"}]}})");
}

TEST_F(StorageCommands, AnIdenticalDeltaSaveChangesNoRow) {
    run({text_request(1, "save_state", kSnapshot)});
    // The dump writes out the schema and all rows as SQL, so one comparison covers every table.
    const std::string rows_before = testing::sqlite_cli(database(), ".dump");
    auto again = run({text_request(1, "save_state_delta", kSnapshot)});
    EXPECT_EQ(answer_text(again, 1), R"({"id":1,"ok":null})");
    // The file change counter moves with every write transaction that changes a row.
    EXPECT_EQ(testing::sqlite_cli(database(), ".dump"), rows_before);
}

TEST_F(StorageCommands, RefusedSavesLeaveTheDatabaseByteForByteAndLoadsAnswerTheEarlierData) {
    run({text_request(1, "save_state", kSnapshot)});
    const std::string bytes = read_file(database());
    // Event e1 is already stored with the text "a\tb". Sending the same id with other content is a
    // conflict, since stored events may not change.
    const std::string conflicting =
        R"({"state":{"tasks":[{"id":"t1","events":[{"id":"e1","taskId":"t1","runId":"r1","memberId":"m1","text":"changed"}]}]}})";
    // The others fail on their arguments: a number and an array in place of the object, a slash in
    // a task id, and no state at all, because text_request then sends "{}".
    auto refused = run({text_request(1, "save_state_delta", conflicting), text_request(2, "save_state", R"({"state":5})"),
                        text_request(3, "save_state_delta", R"({"state":[1]})"),
                        text_request(4, "save_state", R"({"state":{"tasks":[{"id":"a/b"}]}})"), text_request(5, "save_state")});
    EXPECT_EQ(refused.answer(1)["err"], "Conflicting immutable event; existing history preserved");
    EXPECT_EQ(refused.answer(2)["err"], "Workspace must be an object");
    EXPECT_EQ(refused.answer(3)["err"], "Workspace must be an object");
    EXPECT_EQ(refused.answer(4)["err"], "Invalid task, run or member identifier");
    EXPECT_EQ(refused.answer(5)["err"],
              "invalid args `state` for command `save_state`: command save_state missing required key state");
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole database files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(read_file(database()) == bytes) << "a refused save changed the database file";

    auto loaded = run({text_request(1, "load_state")});
    // The answer is parsed here, so the C++ literal with a real tab is the right thing to compare
    // with.
    EXPECT_EQ(loaded.answer(1)["ok"]["tasks"][0]["events"][0]["text"], "a\tb");
}

TEST_F(StorageCommands, ANewerDatabaseIsRefusedByEveryCommandAndLeftByteIdentical) {
    std::filesystem::create_directories(data_dir());
    // Version 2 is one above what the application writes. The foreign table t gives the file
    // content that any rewrite would put at risk.
    testing::sqlite_cli(database(), "CREATE TABLE t(x); PRAGMA user_version=2;");
    const std::string bytes = read_file(database());
    auto result = run({text_request(1, "load_workspace_summary"), text_request(2, "load_state"),
                       text_request(3, "save_state", kSnapshot), text_request(4, "save_state_delta", kSnapshot)});
    // Loads and saves are refused alike, so the version has to be checked before a command reads
    // or writes the workspace.
    for (int id = 1; id <= 4; ++id) {
        EXPECT_EQ(result.answer(id)["err"], "Workspace database is newer than this application; preserved") << id;
    }
    EXPECT_TRUE(read_file(database()) == bytes) << "the newer database was written";
}

TEST_F(StorageCommands, TheLegacyStoreIsImportedOnceAndLeftUnchanged) {
    std::filesystem::create_directories(data_dir());
    const std::string legacy = R"({"goals":[{"id":"old"}],"tasks":[]})";
    write_file(data_dir() / "state.json", legacy);
    auto first = run({text_request(1, "load_workspace_summary")});
    EXPECT_EQ(answer_text(first, 1), R"({"id":1,"ok":{"goals":[{"id":"old"}],"tasks":[]}})");
    EXPECT_EQ(read_file(data_dir() / "state.json"), legacy);

    // A full save replaces the whole workspace: the imported tasks key is not in the new state,
    // and so it is missing from the later answer too.
    auto saved = run({text_request(1, "save_state", R"({"state":{"goals":[]}})")});
    write_file(data_dir() / "state.json", "{broken");  // would fail every command if it were read again
    auto later = run({text_request(1, "load_state")});
    EXPECT_EQ(answer_text(later, 1), R"({"id":1,"ok":{"goals":[]}})");
}

// The runner reads a save's tasks one at a time, yet they read like any JSON
// argument: the last of repeated keys wins, at every level, and a request
// far larger than one read of standard input arrives whole.
TEST_F(StorageCommands, ASaveReadsItsTasksByTheArgumentRulesWhateverTheirSize) {
    // 3 << 20 is 3,145,728 characters, all in one title, so the request line is more than 3 MB
    // long.
    const std::string long_title(3 << 20, 'w');
    // The state repeats tasks, then id and title inside the task, then text inside the event. If
    // the first value won anywhere, "gone", "x", "first" or "a" would show up below.
    const std::string state =
        R"({"state":{"tasks":[{"id":"gone"}],"tasks":[{"id":"x","id":"t1","title":"first","title":")" + long_title +
        R"(","events":[{"id":"e1","taskId":"t1","runId":"r1","memberId":"m1","text":"a","text":"b"}]}]}})";
    EXPECT_EQ(run({text_request(1, "save_state", state)}).answer(1)["ok"], nullptr);
    auto loaded = run({text_request(1, "load_state")});
    const Json task = loaded.answer(1)["ok"]["tasks"][0];
    // One task means that the second list replaced the first and was not appended to it.
    EXPECT_EQ(loaded.answer(1)["ok"]["tasks"].size(), 1u);
    EXPECT_EQ(task["id"], "t1");
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(task["title"] == long_title);
    EXPECT_EQ(task["events"][0]["text"], "b");
}

TEST_F(StorageCommands, ConcurrentSavesAreStoredOneAfterTheOther) {
    std::vector<std::string> requests;
    // Save i writes both n = i and a single task named after i, so the two parts of the stored
    // state reveal whether they came from the same save.
    for (int i = 1; i <= 8; ++i) {
        requests.push_back(text_request(i, "save_state",
                                   core::fill(R"({"state":{"n":{},"tasks":[{"id":"t{}","events":[]}]}})",
                                              {std::to_string(i), std::to_string(i)})));
    }
    auto result = run(requests);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(result.answer(i)["ok"], nullptr) << i;
    auto loaded = run({text_request(1, "load_state")});
    const Json state = loaded.answer(1)["ok"];
    // The test does not fix which save comes last, so it reads n and derives the task from it.
    // With n = 5 the only task must be t5; t3, or two tasks, would mean that saves had mixed.
    const std::string n = std::to_string(state["n"].get<int>());
    EXPECT_EQ(state["tasks"], testing::json(core::fill(R"([{"id":"t{}","events":[]}])", {n})));
}

}  // namespace
}  // namespace veltrane::storage
