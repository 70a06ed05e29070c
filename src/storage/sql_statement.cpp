/*
 * Wraps SQLite calls so that failures come back as text and handles are released by destructors. A
 * Statement is prepared, bound and stepped until it yields false, then reset before it is bound
 * again; its columns are read after a step that returned true. A Transaction holds its connection
 * until commit or a move takes it away, and its destructor rolls back if it still holds one.
 */
#include "storage/sql_statement.hpp"

#include <utility>

#include "core/text.hpp"

namespace veltrane::storage {

std::string sqlite_error(sqlite3* db) { return sqlite3_errmsg(db); }

std::expected<void, std::string> execute_script(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    // The message is SQLite's allocation, so it is copied before being freed. If there is none,
    // the connection's own message is used.
    std::string text = message != nullptr ? message : sqlite_error(db);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
}

void rollback_if_open(sqlite3* db) {
    // Autocommit is off while a transaction is open. SQLite ends the transaction by itself after
    // some errors, and a ROLLBACK would then fail.
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<Transaction, std::string> Transaction::begin(sqlite3* db, const char* begin) {
    if (auto begun = execute_script(db, begin); !begun) return std::unexpected(std::move(begun.error()));
    return Transaction(db);
}

// The source is left with null, so its destructor does not roll back the transaction the new
// object now holds.
Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
    if (db_ != nullptr) rollback_if_open(db_);
}

std::expected<void, std::string> Transaction::commit() {
    // The connection is given up before COMMIT runs, leaving the destructor nothing to do. A
    // COMMIT can fail with the transaction still open, for example when the database is busy,
    // hence the rollback below.
    sqlite3* db = std::exchange(db_, nullptr);
    auto committed = execute_script(db, "COMMIT");
    if (!committed) rollback_if_open(db);
    return committed;
}

std::expected<Statement, std::string> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(sqlite_error(db));
    }
    return Statement(db, statement);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), bind_failure_(other.bind_failure_) {}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text need not outlive this
    // call.
    const int result =
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    // The first failure is kept; later bindings do not replace it.
    if (bind_failure_ == SQLITE_OK) bind_failure_ = result;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    const int result = sqlite3_bind_int64(statement_, index, number);
    if (bind_failure_ == SQLITE_OK) bind_failure_ = result;
    return *this;
}

std::expected<bool, std::string> Statement::step() {
    // Described from the kept code, since the connection's latest message may by now belong to
    // another call.
    if (bind_failure_ != SQLITE_OK) return std::unexpected(std::string(sqlite3_errstr(bind_failure_)));
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    return std::unexpected(sqlite_error(db_));
}

std::expected<void, std::string> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
    }
}

void Statement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset alone keeps the old parameter values; once cleared, a parameter that is not
    // bound again reads as NULL.
    sqlite3_clear_bindings(statement_);
    bind_failure_ = SQLITE_OK;
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

namespace {

std::string_view storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_BLOB:
            return "Blob";
        case SQLITE_NULL:
            return "Null";
        default:
            return "Text";
    }
}

}  // namespace

std::expected<std::string_view, std::string> Statement::column_text(int column) const {
    // Asked before the text is fetched, because sqlite3_column_text would convert a number or blob
    // instead of refusing it.
    const int type = sqlite3_column_type(statement_, column);
    if (type != SQLITE_TEXT) {
        const char* name = sqlite3_column_name(statement_, column);
        return std::unexpected(core::fill("Invalid column type {} at index: {}, name: {}",
                                          {storage_class_name(type), std::to_string(column), name ? name : ""}));
    }
    // The view points into SQLite's memory and lasts only until the statement is stepped, reset or
    // finalized, so callers must use or copy it before then.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

std::string stored_json_fault(sqlite3* db, std::string_view description) {
    const char* file = sqlite3_db_filename(db, "main");
    // An in-memory or temporary database has no file name, so the description stands alone.
    if (file == nullptr || *file == '\0') return std::string(description);
    return core::fill("{} in {}", {description, core::utf8_lossy(file)});
}

}  // namespace veltrane::storage
