/*
 * Implements the helpers that let storage tests look at a database from outside the code under
 * test, through SQLite's C interface or its command-line tool, and set one up in a temporary
 * directory. Helpers that return a value report trouble with ADD_FAILURE, which marks the test
 * failed but lets it run on with an empty or null result.
 */
#include "storage_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "storage/workspace_open.hpp"

namespace veltrane::testing {
using namespace ::veltrane::storage;

Rows query(sqlite3* db, std::string_view sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a zero byte. Only the first
    // statement in the text is prepared.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // SQLite gives a null pointer for SQL NULL, so a NULL and the text 'NULL' look the
            // same in the rows.
            row.emplace_back(text != nullptr ? text : "NULL");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

core::Json json(std::string_view text) {
    auto parsed = core::parse_json(text);
    if (!parsed) {
        ADD_FAILURE() << parsed.error() << " in " << text;
        return nullptr;
    }
    return *parsed;
}

std::string sqlite_cli(const std::filesystem::path& database, std::string_view sql) {
    testing::TempDir temp;
    // The SQL goes through a file, so its quotes never meet the shell. Error output is merged in,
    // so a failing script shows up in the compared text.
    testing::write_file(temp.path() / "script.sql", sql);
    const std::string command =
        "sqlite3 '" + database.string() + "' < '" + (temp.path() / "script.sql").string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// A constructor has no result to return, so a failed open throws and ends the test. The temporary
// directory is declared before the database and thus outlives it.
OpenedWorkspace::OpenedWorkspace() : data_dir_(temp_.path() / "data") {
    std::filesystem::create_directory(data_dir_);
    auto opened = open_workspace_storage(data_dir_);
    if (!opened) throw std::runtime_error(opened.error());
    database_ = std::move(*opened);
}

}  // namespace veltrane::testing
