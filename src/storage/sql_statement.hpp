// A thin layer over the SQLite C interface: prepared statements with
// positional parameters, scripts, and the engine's messages as errors.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace veltrane::storage {

// The engine's message for the connection's latest failure.
std::string sqlite_error(sqlite3* db);

// Runs a script of statements whose rows, if any, are not wanted.
[[nodiscard]] std::expected<void, std::string> execute_script(sqlite3* db, const char* sql);

// Rolls back when the engine is still inside a transaction; a failure of the
// rollback itself is ignored (the caller is already reporting one).
void rollback_if_open(sqlite3* db);

// A transaction that ends on every way out of its scope: committed only
// through commit(), rolled back otherwise, an exception leaving the scope
// included. A job that throws poisons the storage lock but keeps its
// connection, so a transaction left open would lock other processes out of
// the database for as long as this one lives.
class Transaction {
public:
    // `begin` is "BEGIN DEFERRED" for reads or "BEGIN IMMEDIATE" for writes.
    [[nodiscard]] static std::expected<Transaction, std::string> begin(sqlite3* db, const char* begin);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Commits; a failed commit is rolled back.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    explicit Transaction(sqlite3* db) : db_(db) {}

    sqlite3* db_;  // null once ended
};

// The message for a stored JSON text that does not parse: the reader's
// description, then the database file it lies in ("... in <path>").
std::string stored_json_fault(sqlite3* db, std::string_view description);

class Statement {
public:
    [[nodiscard]] static std::expected<Statement, std::string> prepare(sqlite3* db, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding failures are kept and reported by the next step().
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);

    // True when a row is ready, false when the statement is done.
    [[nodiscard]] std::expected<bool, std::string> step();
    // Steps a statement that yields no rows (or whose rows are not wanted) to its end.
    [[nodiscard]] std::expected<void, std::string> run();
    // Makes the statement ready for new parameters.
    void reset();

    std::int64_t column_int64(int column) const;
    // The text of a TEXT column; any other storage class is refused with the
    // interface's own wording ("Invalid column type Blob at index: 1, name: json").
    [[nodiscard]] std::expected<std::string_view, std::string> column_text(int column) const;

    sqlite3* database() const { return db_; }

private:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

    sqlite3* db_;
    sqlite3_stmt* statement_;
    int bind_failure_ = SQLITE_OK;
};

}  // namespace veltrane::storage
