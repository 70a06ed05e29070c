// Helpers for the storage tests: a database in a temporary data directory,
// reading tables back as text, and the sqlite3 command-line tool.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "storage/workspace_database.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::storage;

using Rows = std::vector<std::vector<std::string>>;

// Every row of `sql`, each column as text ("NULL" for null).
Rows query(sqlite3* db, std::string_view sql);

// Parses JSON written in a test; fails the test when it is not JSON.
core::Json json(std::string_view text);

// Runs the sqlite3 tool on `database` and answers its standard output.
std::string sqlite_cli(const std::filesystem::path& database, std::string_view sql);

// A data directory with an opened workspace database.
class OpenedWorkspace {
public:
    OpenedWorkspace();
    sqlite3* db() const { return database_->handle(); }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::filesystem::path file() const { return data_dir_ / "workspace.sqlite3"; }

private:
    testing::TempDir temp_;
    std::filesystem::path data_dir_;
    std::unique_ptr<WorkspaceDatabase> database_;
};

}  // namespace veltrane::testing
