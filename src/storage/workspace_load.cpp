/*
 * Rebuilds the stored workspace as one JSON object, working inward from the top-level fields to
 * the tasks, then to each task's collections and history. One pass over the task rows drives the
 * load, and for each row the per-task statements are bound again to that task's id. The load mode
 * matters only at the history step, where a task gets either its stored events or an empty list
 * with a marker. The first error at any depth ends the whole load, so a partly built snapshot is
 * never returned.
 */
#include "storage/workspace_load.hpp"

#include "core/text.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_connection.hpp"
#include "storage/workspace_open.hpp"

namespace veltrane::storage {
namespace {

using core::Json;

// Two faults can come out of here: the column text could not be read, or the text is not valid
// JSON. The second goes through stored_json_fault with the connection the statement belongs to.
[[nodiscard]] std::expected<Json, std::string> parse_column(const Statement& statement, int column) {
    auto text = statement.column_text(column);
    if (!text) return std::unexpected(std::move(text.error()));
    auto value = core::parse_json(*text);
    if (!value) return std::unexpected(stored_json_fault(statement.database(), value.error()));
    return value;
}

// Prepared once per load and shared by all tasks, so whoever uses one must reset it before binding
// the next id.
struct LoadStatements {
    Statement collections;
    Statement events;
    Statement has_events;
};

[[nodiscard]] std::expected<void, std::string> add_collections(Statement& collections, const std::string& id,
                                                               Json& task) {
    // SQLite refuses a bind on a statement that has been stepped and not reset, and after the
    // previous task this one has been stepped.
    collections.reset();
    collections.bind(1, id);
    for (;;) {
        auto row = collections.step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        auto field = collections.column_text(0);
        if (!field) return std::unexpected(std::move(field.error()));
        auto value = parse_column(collections, 1);
        if (!value) return std::unexpected(std::move(value.error()));
        // Assignment replaces a member of the same name from the task's own JSON. Row order does
        // not matter, since (task_id, field) is the table's primary key.
        task[std::string(*field)] = std::move(*value);
    }
}

// Returns the events in position order; a task without event rows gives an empty array, not an
// error.
[[nodiscard]] std::expected<Json, std::string> read_history(Statement& events, const std::string& id) {
    events.reset();
    events.bind(1, id);
    Json history = Json::array();
    for (;;) {
        auto row = events.step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return history;
        auto event = parse_column(events, 0);
        if (!event) return std::unexpected(std::move(event.error()));
        history.push_back(std::move(*event));
    }
}

// Sets `events` to an empty array even when the task's JSON had no such member. `historyPending`
// is added only when true, so its absence means nothing is waiting.
[[nodiscard]] std::expected<void, std::string> mark_pending_history(Statement& has_events, const std::string& id,
                                                                    Json& task) {
    task["events"] = Json::array();
    has_events.reset();
    auto row = has_events.bind(1, id).step();
    if (!row) return std::unexpected(std::move(row.error()));
    // EXISTS yields one row holding 0 or 1, so the value decides and not merely the presence of a
    // row.
    const bool stored_history = *row && has_events.column_int64(0) != 0;
    // Runs count even without stored events: a task with two runs and no event rows has
    // stored_history false and has_runs true, and is still marked.
    const auto runs = task.find("runs");
    const bool has_runs = runs != task.end() && runs->is_array() && !runs->empty();
    if (stored_history || has_runs) task["historyPending"] = true;
    return {};
}

[[nodiscard]] std::expected<Json, std::string> load_task(LoadStatements& statements, const Statement& row,
                                                         LoadMode mode) {
    auto id = row.column_text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    const std::string task_id(*id);
    auto task = parse_column(row, 1);
    if (!task) return std::unexpected(std::move(task.error()));
    // The save only ever writes objects; anything else is a damaged row, reported rather than dropped.
    if (!task->is_object()) return std::unexpected(core::fill("Stored task {} is not an object", {task_id}));

    // Must come before the history step, which looks for `runs` and `events` in the task and may
    // find them only once the collections are merged in.
    if (auto added = add_collections(statements.collections, task_id, *task); !added) {
        return std::unexpected(std::move(added.error()));
    }
    if (mode == LoadMode::summary) {
        if (auto marked = mark_pending_history(statements.has_events, task_id, *task); !marked) {
            return std::unexpected(std::move(marked.error()));
        }
    } else if (task->contains("events")) {
        // Event rows are read only for a task that already has an `events` member; whatever that
        // member held is replaced by the rows.
        auto history = read_history(statements.events, task_id);
        if (!history) return std::unexpected(std::move(history.error()));
        (*task)["events"] = std::move(*history);
    }
    return task;
}

[[nodiscard]] std::expected<Json, std::string> load_tasks(sqlite3* db, LoadMode mode) {
    auto tasks = Statement::prepare(db, "SELECT id,json FROM tasks ORDER BY position");
    auto collections = Statement::prepare(db, "SELECT field,json FROM task_collections WHERE task_id=?1");
    auto events = Statement::prepare(db, "SELECT json FROM events WHERE task_id=?1 ORDER BY position");
    auto has_events = Statement::prepare(db, "SELECT EXISTS(SELECT 1 FROM events WHERE task_id=?1)");
    for (auto* prepared : {&tasks, &collections, &events, &has_events}) {
        if (!*prepared) return std::unexpected(std::move(prepared->error()));
    }
    // Moved out only after the loop above has found all four prepared, since dereferencing a
    // failed one would be invalid.
    LoadStatements statements{std::move(*collections), std::move(*events), std::move(*has_events)};
    Json list = Json::array();
    for (;;) {
        auto row = tasks->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return list;
        auto task = load_task(statements, *tasks, mode);
        if (!task) return std::unexpected(std::move(task.error()));
        list.push_back(std::move(*task));
    }
}

[[nodiscard]] std::expected<Json, std::string> load_in_transaction(sqlite3* db, LoadMode mode) {
    auto fields = Statement::prepare(db, "SELECT key,json FROM workspace_fields");
    if (!fields) return std::unexpected(std::move(fields.error()));
    Json snapshot = Json::object();
    for (;;) {
        auto row = fields->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        auto key = fields->column_text(0);
        if (!key) return std::unexpected(std::move(key.error()));
        auto value = parse_column(*fields, 1);
        if (!value) return std::unexpected(std::move(value.error()));
        snapshot[std::string(*key)] = std::move(*value);
    }
    // The `tasks` field decides whether the task tables are read at all. Its stored value is only
    // a placeholder here, overwritten below by the list built from the rows.
    if (!snapshot.contains("tasks")) return snapshot;
    auto tasks = load_tasks(db, mode);
    if (!tasks) return std::unexpected(std::move(tasks.error()));
    snapshot["tasks"] = std::move(*tasks);
    return snapshot;
}

}  // namespace

std::expected<Json, std::string> load_workspace_snapshot(sqlite3* db, LoadMode mode) {
    auto initialized = is_storage_initialized(db);
    if (!initialized) return std::unexpected(std::move(initialized.error()));
    // JSON null stands for a store never initialized, which differs from an initialized one
    // without fields: that gives an empty object.
    if (!*initialized) return Json(nullptr);

    // One read transaction, so that every query sees the same state.
    auto transaction = Transaction::begin(db, "BEGIN DEFERRED");
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    auto snapshot = load_in_transaction(db, mode);
    if (!snapshot) return snapshot;
    // A commit that fails turns a fully built snapshot into an error.
    if (auto committed = transaction->commit(); !committed) return std::unexpected(std::move(committed.error()));
    return snapshot;
}

std::expected<core::Json, std::string> load_workspace(WorkspaceStorage& storage, LoadMode mode) {
    return with_workspace_connection(storage, [mode](sqlite3* db) { return load_workspace_snapshot(db, mode); });
}

}  // namespace veltrane::storage
