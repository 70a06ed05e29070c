/*
 * Exercises with_workspace_connection, which opens the workspace database on first use and passes
 * the connection to an operation. The tests follow what one WorkspaceStorage remembers between
 * calls: a successful open is kept, a failed open is not, and an operation that throws shuts the
 * storage for later calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "storage/workspace_connection.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using testing::TempDir;

// Does nothing with the connection, for tests where only the opening or the lock decides the
// result.
[[nodiscard]] std::expected<int, std::string> touch(sqlite3*) { return 1; }

TEST(WithWorkspaceConnection, OpensOnceAndKeepsTheConnection) {
    TempDir temp;
    WorkspaceStorage storage(temp.path());
    sqlite3* first = nullptr;
    ASSERT_TRUE(with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<int, std::string> {
        first = db;
        return 0;
    }));
    ASSERT_TRUE(with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<int, std::string> {
        EXPECT_EQ(db, first);
        return 0;
    }));
}

TEST(WithWorkspaceConnection, AFailedOpenKeepsNothingAndIsTriedAgain) {
    TempDir temp;
    const auto database = temp.path() / "workspace.sqlite3";
    // Creates the file with a schema version the application does not accept, so that opening it
    // is refused.
    testing::sqlite_cli(database, "PRAGMA user_version=2;");
    WorkspaceStorage storage(temp.path());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto result = with_workspace_connection(storage, touch);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Workspace database is newer than this application; preserved");
        // No connection may be held after a refusal, or the next call would use it instead of
        // opening again.
        EXPECT_EQ(**storage.database.lock(), nullptr);
    }
    // Once the file is gone, the same storage object succeeds, so the earlier refusal was not
    // remembered.
    std::filesystem::remove(database);
    EXPECT_TRUE(with_workspace_connection(storage, touch));
}

TEST(WithWorkspaceConnection, AnOperationThatEndsAbnormallyPoisonsTheLockForGood) {
    TempDir temp;
    WorkspaceStorage storage(temp.path());
    // The exception must reach the caller unchanged, not be turned into an error result.
    EXPECT_THROW(with_workspace_connection(storage,
                                           [](sqlite3*) -> std::expected<int, std::string> {
                                               throw std::runtime_error("boom");
                                           }),
                 std::runtime_error);
    // Two attempts show that being refused does not clear the poisoned state.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto result = with_workspace_connection(storage, touch);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Storage lock unavailable");
    }
}

}  // namespace
}  // namespace veltrane::storage
