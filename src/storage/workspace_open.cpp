#include "storage/workspace_open.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/text.hpp"
#include "storage/legacy_import.hpp"
#include "storage/sql_statement.hpp"

namespace veltrane::storage {
namespace {

// Runs on every opening; on a complete version 1 database it changes nothing.
constexpr const char* kSchemaTables =
    "CREATE TABLE IF NOT EXISTS storage_meta(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS workspace_fields(key TEXT PRIMARY KEY,json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS tasks(id TEXT PRIMARY KEY,position INTEGER NOT NULL,json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS task_collections(task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,"
    "field TEXT NOT NULL,json TEXT NOT NULL,PRIMARY KEY(task_id,field));"
    "CREATE TABLE IF NOT EXISTS events(task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,"
    "event_id TEXT NOT NULL,position INTEGER NOT NULL,run_id TEXT NOT NULL,member_id TEXT NOT NULL,"
    "json TEXT NOT NULL,PRIMARY KEY(task_id,event_id));"
    "CREATE INDEX IF NOT EXISTS events_task_order ON events(task_id,position);"
    "CREATE INDEX IF NOT EXISTS events_run_order ON events(task_id,run_id,position);";

// Setting the stamp rewrites the file header even when the value stays the
// same, so a database already at version 1 is not stamped again: opening it
// leaves the file byte for byte as it was.
std::string schema_batch(std::uint32_t version) {
    std::string batch = "BEGIN IMMEDIATE;";
    batch += kSchemaTables;
    if (version != 1) batch += "PRAGMA user_version=1;";
    batch += "COMMIT;";
    return batch;
}

[[nodiscard]] std::expected<std::int64_t, std::string> read_user_version(sqlite3* db) {
    auto statement = Statement::prepare(db, "PRAGMA user_version");
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    return *row ? statement->column_int64(0) : 0;
}

// SQLite opens the rollback journal beside the database by name and reads
// whatever stands there: a named pipe would hold the opening (and the
// storage lock) up for good, a link would take the journal's writes
// elsewhere. Only a regular file, or none, is left for it.
[[nodiscard]] std::expected<void, std::string> check_journal_path(const std::filesystem::path& database) {
    const auto journal = core::join_path_owned(database.parent_path(), database.filename().string() + "-journal");
    struct stat info {};
    core::OpenFailure refused{core::OpenFailure::Kind::system, 0, journal};
    if (::lstat(journal.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        refused.error = errno;
    } else if (S_ISREG(info.st_mode)) {
        return {};
    } else {
        refused.kind = S_ISLNK(info.st_mode) ? core::OpenFailure::Kind::symbolic_link : core::OpenFailure::Kind::special_file;
    }
    return std::unexpected(core::fill("Cannot open data file: {}", {refused.describe()}));
}

}  // namespace

std::expected<std::uint32_t, std::string> read_schema_version(sqlite3* db) {
    auto version = read_user_version(db);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version < 0 || *version > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(core::fill("Integer {} is out of range at index 0", {std::to_string(*version)}));
    }
    return static_cast<std::uint32_t>(*version);
}

std::expected<bool, std::string> is_storage_initialized(sqlite3* db) {
    auto statement = Statement::prepare(db, "SELECT value FROM storage_meta WHERE key='initialized'");
    if (!statement) return std::unexpected(std::move(statement.error()));
    return statement->step();
}

std::expected<void, std::string> mark_storage_initialized(sqlite3* db) {
    return execute_script(db, "INSERT OR IGNORE INTO storage_meta(key,value) VALUES('initialized','1')");
}

std::expected<std::unique_ptr<WorkspaceDatabase>, std::string> open_workspace_storage(
    const std::filesystem::path& data_dir) {
    // SQLite's refusal of links covers every directory on the way, so a data
    // directory reached through a link (a home on another disk) is named by
    // its canonical path; a link in place of the database itself is still refused.
    std::error_code unresolved;
    std::filesystem::path directory = std::filesystem::canonical(data_dir, unresolved);
    if (unresolved) directory = data_dir;
    const auto path = core::join_path_owned(directory, std::string(kWorkspaceDatabaseName));
    if (auto created = core::open_data_file(path, true); !created) return std::unexpected(std::move(created.error()));
    if (auto journal = check_journal_path(path); !journal) return std::unexpected(std::move(journal.error()));

    const std::string& native = path.native();
    if (const auto nul = native.find('\0'); nul != std::string::npos) {
        return std::unexpected(core::fill("nul byte found in provided data at position: {}", {std::to_string(nul)}));
    }
    // All use is serialised by the storage lock, so the engine's own mutex is left out.
    sqlite3* handle = nullptr;
    // The file was just checked to be a regular file; a link put in its place meanwhile is refused too.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    const int opened = sqlite3_open_v2(native.c_str(), &handle, flags, nullptr);
    if (handle == nullptr) return std::unexpected(std::string(sqlite3_errstr(opened)));
    auto database = std::make_unique<WorkspaceDatabase>(handle);
    if (opened != SQLITE_OK) return std::unexpected(sqlite_error(handle));
    sqlite3_extended_result_codes(handle, 1);

    sqlite3* db = database->handle();
    if (sqlite3_busy_timeout(db, 5000) != SQLITE_OK) return std::unexpected(sqlite_error(db));
    if (auto set = execute_script(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;"); !set) {
        return std::unexpected(std::move(set.error()));
    }
    auto version = read_schema_version(db);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version > 1) return std::unexpected(std::string(kDatabaseTooNew));

    // A failure inside the batch leaves its transaction open; closing the
    // connection (the database going out of scope) rolls it back.
    if (auto schema = execute_script(db, schema_batch(*version).c_str()); !schema) return std::unexpected(std::move(schema.error()));

    auto initialized = is_storage_initialized(db);
    if (!initialized) return std::unexpected(std::move(initialized.error()));
    if (!*initialized) {
        if (auto imported = import_legacy_state(db, data_dir); !imported) {
            return std::unexpected(std::move(imported.error()));
        }
    }
    return database;
}

}  // namespace veltrane::storage
