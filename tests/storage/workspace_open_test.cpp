/*
 * Opens workspace databases in temporary directories and checks what the opening creates,
 * completes, leaves alone or refuses. Each test prepares the directory first, by the sqlite
 * command line, plain file writes or links, then calls open_workspace_storage and looks at the
 * handle, the error text or the file itself. Where a file must stay untouched, its bytes are read
 * before and after and compared. That comparison is only meaningful once no connection has work
 * left to write, so the reopening test closes its handles first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/workspace_open.hpp"
#include "storage/workspace_save.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using testing::query;
using testing::sqlite_cli;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class WorkspaceOpen : public ::testing::Test {
protected:
    // The file name the opening uses inside the directory it is given; tests that plant a file
    // beforehand must use this same path.
    std::filesystem::path database() const { return temp.path() / "workspace.sqlite3"; }
    TempDir temp;
};

TEST_F(WorkspaceOpen, CreatesAPrivateFileWithTheWholeSchemaAndStoresNothing) {
    auto opened = open_workspace_storage(temp.path());
    ASSERT_TRUE(opened) << opened.error();
    struct stat info {};
    ASSERT_EQ(::stat(database().c_str(), &info), 0);
    // The mask strips the file type bits from st_mode, leaving read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    sqlite3* db = (*opened)->handle();
    // SQLite adds its own sqlite_autoindex entries for key constraints, so they are filtered out.
    // Ordering by rowid lists the rest as they were created.
    EXPECT_EQ(query(db, "SELECT type,name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY rowid"),
              (testing::Rows{{"table", "storage_meta"},
                          {"table", "workspace_fields"},
                          {"table", "tasks"},
                          {"table", "task_collections"},
                          {"table", "events"},
                          {"index", "events_task_order"},
                          {"index", "events_run_order"}}));
    EXPECT_EQ(read_schema_version(db), 1u);
    // SQLite keeps this setting per connection, not in the file, so the opening has to set it each
    // time; the cascade from tasks to events depends on it.
    EXPECT_EQ(query(db, "PRAGMA foreign_keys"), (testing::Rows{{"1"}}));
    EXPECT_EQ(query(db, "PRAGMA synchronous"), (testing::Rows{{"2"}}));  // FULL
    // Having the tables is not enough to count as initialized; the first successful save writes
    // that row into storage_meta.
    EXPECT_EQ(is_storage_initialized(db), false);
}

TEST_F(WorkspaceOpen, RefusesAnUnknownVersionAndLeavesTheFileByteIdentical) {
    struct Case {
        std::string version;
        std::string message;
    };
    // SQLite stores user_version as a signed number, so a negative one can occur and needs its own
    // refusal beside the newer version 2.
    const Case cases[] = {
        {"2", "Workspace database is newer than this application; preserved"},
        {"-1", "Integer -1 is out of range at index 0"},
    };
    for (const auto& c : cases) {
        // Each case needs a new file, since CREATE TABLE would fail on the one left by the case
        // before.
        std::filesystem::remove(database());
        sqlite_cli(database(), "CREATE TABLE foreign_data(x); INSERT INTO foreign_data VALUES(1); PRAGMA user_version=" +
                                   c.version + ";");
        const std::string before = read_file(database());
        auto opened = open_workspace_storage(temp.path());
        ASSERT_FALSE(opened) << c.version;
        EXPECT_EQ(opened.error(), c.message);
        // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(read_file(database()) == before) << "file changed for version " << c.version;
        // A rollback journal beside the database would be the trace of a write transaction.
        EXPECT_FALSE(std::filesystem::exists(temp.path() / "workspace.sqlite3-journal"));
    }
}

TEST_F(WorkspaceOpen, CompletesAVersionZeroDatabaseAndKeepsWhatItHolds) {
    // No user_version is set, so SQLite reports 0, the same as for a new file. The table already
    // there must neither stop the schema from being completed nor lose its row.
    sqlite_cli(database(),
               "CREATE TABLE workspace_fields(key TEXT PRIMARY KEY,json TEXT NOT NULL);"
               "INSERT INTO workspace_fields VALUES('goals','[1]');");
    auto opened = open_workspace_storage(temp.path());
    ASSERT_TRUE(opened) << opened.error();
    sqlite3* db = (*opened)->handle();
    EXPECT_EQ(read_schema_version(db), 1u);
    EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('tasks','events','events_run_order')"),
              (testing::Rows{{"3"}}));
    EXPECT_EQ(query(db, "SELECT key,json FROM workspace_fields"), (testing::Rows{{"goals", "[1]"}}));
}

// The inner block closes the first connection before the bytes are read, so the baseline is the
// finished file.
TEST_F(WorkspaceOpen, ReopeningAnInitializedDatabaseLeavesItByteIdenticalAndIgnoresStateJson) {
    {
        auto opened = open_workspace_storage(temp.path());
        ASSERT_TRUE(opened);
        ASSERT_TRUE(save_snapshot_transaction((*opened)->handle(), testing::json(R"({"goals":[]})"), SaveMode::full));
    }
    const std::string before = read_file(database());
    write_file(temp.path() / "state.json", "not json at all");  // would fail the opening if it were read
    auto reopened = open_workspace_storage(temp.path());
    ASSERT_TRUE(reopened) << reopened.error();
    // Closing comes before the comparison so that anything written on close would be noticed too.
    reopened->reset();
    EXPECT_TRUE(read_file(database()) == before) << "reopening changed the file";
}

TEST_F(WorkspaceOpen, OpensThroughALinkedDataDirectoryButNotALinkedDatabase) {
    std::filesystem::create_directory(temp.path() / "real");
    std::filesystem::create_directory_symlink(temp.path() / "real", temp.path() / "linked");
    auto opened = open_workspace_storage(temp.path() / "linked");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "real" / "workspace.sqlite3"));

    std::filesystem::create_directory(temp.path() / "other");
    // The link leads to a valid database, so the refusal can only come from the link itself and
    // not from the contents behind it.
    std::filesystem::create_symlink(temp.path() / "real" / "workspace.sqlite3", temp.path() / "other" / "workspace.sqlite3");
    EXPECT_FALSE(open_workspace_storage(temp.path() / "other"));
}

TEST_F(WorkspaceOpen, ReportsAFileThatCannotBeCreated) {
    // The opening creates the database file but not its directory, so the system's error 2 comes
    // through in the message.
    auto opened = open_workspace_storage(temp.path() / "missing");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Cannot open data file: No such file or directory (os error 2)");
}

TEST_F(WorkspaceOpen, ReportsAFileThatIsNotADatabase) {
    // The content must not be empty, because SQLite takes an empty file for a new database; a page
    // of x lacks the header it looks for.
    write_file(database(), std::string(4096, 'x'));
    auto opened = open_workspace_storage(temp.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "file is not a database");
}

}  // namespace
}  // namespace veltrane::storage
