/*
 * Turns a JSON workspace snapshot into SQLite rows and brings the stored rows into line with it.
 * The work runs top down: the top-level fields first, then each task in list order, and at the end
 * the removal of tasks that the snapshot did not name. Within a task the order is the task row,
 * its events, then its collections, because a message text may be joined from events just stored.
 * One set of prepared statements serves the whole save, so each use resets a statement before
 * binding it. A failing step returns its error at once and leaves earlier changes in place, so the
 * caller's transaction has to undo them.
 */
#include "storage/workspace_save.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/data_files.hpp"
#include "core/json_members.hpp"
#include "storage/reply_text_marks.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_connection.hpp"
#include "storage/workspace_open.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using Result = std::expected<void, std::string>;

// These names are both the JSON members looked up in a task and the values of the `field` column.
// They also appear in the list of members that build_task_core drops; a name added here only would
// be stored twice, once as a row and once inside the task's core.
constexpr std::array<std::string_view, 3> kCollections = {"messages", "runs", "artifacts"};

[[nodiscard]] Result fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Reads every row of a one-column text query before anything is changed.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_text_column(sqlite3* db, std::string_view sql) {
    auto statement = Statement::prepare(db, sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<std::string> values;
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return values;
        auto text = statement->column_text(0);
        if (!text) return std::unexpected(std::move(text.error()));
        // The text is copied into the vector because SQLite may reuse a column's memory at the
        // next step.
        values.emplace_back(*text);
    }
}

// Reads every key first, then deletes the rows whose key the snapshot no longer has.
template <class IsPresent>
[[nodiscard]] Result delete_absent_rows(sqlite3* db, std::string_view select_keys, std::string_view delete_key,
                                        IsPresent is_present) {
    // Collecting the keys up front means that no SELECT is still walking the table while its rows
    // are deleted.
    auto stored = read_text_column(db, select_keys);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto remove = Statement::prepare(db, delete_key);
    if (!remove) return std::unexpected(std::move(remove.error()));
    for (const auto& key : *stored) {
        if (is_present(key)) continue;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes before the bind in each round. The reused statements further down follow the
        // same order.
        remove->reset();
        if (auto done = remove->bind(1, key).run(); !done) return done;
    }
    return {};
}

// With rows `a` and `b` stored and a snapshot holding `b` and `c`, row `a` is deleted, `b` is
// updated only if its text differs, and `c` is inserted.
[[nodiscard]] Result save_workspace_fields(sqlite3* db, const Json& snapshot) {
    auto removed = delete_absent_rows(db, "SELECT key FROM workspace_fields", "DELETE FROM workspace_fields WHERE key=?1",
                                      [&](const std::string& key) { return snapshot.contains(key); });
    if (!removed) return removed;

    auto upsert = Statement::prepare(db,
                                     "INSERT INTO workspace_fields(key,json) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE "
                                     "SET json=excluded.json WHERE json<>excluded.json");
    if (!upsert) return std::unexpected(std::move(upsert.error()));
    // A snapshot with `tasks` keeps a row for that key holding `[]`, whatever the real list
    // contains. The shape of `tasks` is not checked here but by the caller, after these rows are
    // written.
    for (const auto& [key, value] : snapshot.items()) {  // keys in byte order
        // The tasks themselves live in their own tables.
        const std::string text = key == "tasks" ? std::string("[]") : core::write_json_compact(value);
        upsert->reset();
        if (auto done = upsert->bind(1, key).bind(2, text).run(); !done) return done;
    }
    return {};
}

// Prepared once per save and reused for every task and event.
struct TaskStatements {
    // The upsert changes an existing row in place. A replacing insert would delete the old row
    // first, and the foreign-key cascade would take the task's events and collections with it.
    Statement upsert_task;
    Statement upsert_collection;
    Statement delete_collection;
    Statement delete_events;
    // Yields one more than the highest position, so a task holding positions 0 to 4 gets 5.
    // Without events MAX is NULL, COALESCE makes it -1 and the result is 0.
    Statement next_position;
    // There is no conflict clause, so an event already stored is never overwritten by this insert;
    // find_event is asked first to tell a repeat from a new event.
    Statement insert_event;
    Statement find_event;
    Statement move_task;
    Statement task_stored;
    Statement collection_stored;
    Statement member_events;

    [[nodiscard]] static std::expected<TaskStatements, std::string> prepare(sqlite3* db) {
        // The order of these texts must match both the order of the struct's members and the
        // indexes 0 to 10 in the return below. A statement put in the middle shifts the ones after
        // it, and the compiler would not notice because they share one type.
        const std::string_view sql[] = {
            "INSERT INTO tasks(id,position,json) VALUES(?1,?2,?3) ON CONFLICT(id) DO UPDATE SET "
            "position=excluded.position,json=excluded.json WHERE position<>excluded.position OR json<>excluded.json",
            "INSERT INTO task_collections(task_id,field,json) VALUES(?1,?2,?3) ON CONFLICT(task_id,field) DO UPDATE "
            "SET json=excluded.json WHERE json<>excluded.json",
            "DELETE FROM task_collections WHERE task_id=?1 AND field=?2",
            "DELETE FROM events WHERE task_id=?1",
            "SELECT COALESCE(MAX(position),-1)+1 FROM events WHERE task_id=?1",
            "INSERT INTO events(task_id,event_id,position,run_id,member_id,json) VALUES(?1,?2,?3,?4,?5,?6)",
            "SELECT json FROM events WHERE task_id=?1 AND event_id=?2",
            "UPDATE tasks SET position=?2 WHERE id=?1 AND position<>?2",
            "SELECT 1 FROM tasks WHERE id=?1",
            "SELECT 1 FROM task_collections WHERE task_id=?1 AND field=?2",
            kMemberEventsSql,
        };
        std::vector<Statement> prepared;
        for (const auto text : sql) {
            auto statement = Statement::prepare(db, text);
            if (!statement) return std::unexpected(std::move(statement.error()));
            prepared.push_back(std::move(*statement));
        }
        return TaskStatements{std::move(prepared[0]), std::move(prepared[1]), std::move(prepared[2]),
                              std::move(prepared[3]), std::move(prepared[4]), std::move(prepared[5]),
                              std::move(prepared[6]), std::move(prepared[7]), std::move(prepared[8]),
                              std::move(prepared[9]), std::move(prepared[10])};
    }
};

// An instruction to the save and not task data, which is why build_task_core drops it from the
// stored core.
constexpr std::string_view kUnchangedCollections = "unchangedCollections";

// The collections a delta save's task names as kept as stored (a long reply's
// messages are not sent again); each must be one the database holds and the
// task must not carry it as well.
[[nodiscard]] std::expected<std::unordered_set<std::string>, std::string> unchanged_collections(
    TaskStatements& statements, const std::string& task_id, const Json& task, SaveMode mode) {
    std::unordered_set<std::string> names;
    const auto listed = task.find(kUnchangedCollections);
    // A missing list is accepted before the mode is looked at, so a full save passes as long as
    // its tasks do not carry this member.
    if (listed == task.end()) return names;
    if (mode != SaveMode::delta) return std::unexpected(std::string("Only a delta save keeps a collection unchanged"));
    if (!listed->is_array()) return std::unexpected(std::string("Unchanged collections must be an array"));
    for (const auto& name : *listed) {
        const std::string* text = name.is_string() ? &name.get_ref<const std::string&>() : nullptr;
        // The null test must stay first, since the later tests read through the pointer. For
        // example, `["messages","messages"]` fails on the second insert, and `["messages"]` fails
        // at once if the task also has a `messages` member.
        if (text == nullptr || std::find(kCollections.begin(), kCollections.end(), *text) == kCollections.end() ||
            task.contains(*text) || !names.insert(*text).second) {
            return std::unexpected(std::string("An unchanged collection must be named once and not sent"));
        }
        // The lookup runs before the task's own row and collections are written, so it sees what
        // an earlier save left. A new task therefore cannot name a collection as unchanged.
        auto& stored = statements.collection_stored;
        stored.reset();
        auto found = stored.bind(1, task_id).bind(2, *text).step();
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) return std::unexpected(std::string("A collection saved as unchanged is not stored"));
    }
    return names;
}

// A collection that is neither sent nor named as unchanged is deleted, in a delta save as well as
// in a full one. A delta task that sends only `runs` and names `messages` thus loses its stored
// `artifacts`.
[[nodiscard]] Result save_collections(TaskStatements& statements, const std::string& task_id, const Json& task,
                                      const std::unordered_set<std::string>& unchanged) {
    for (const auto name : kCollections) {
        if (unchanged.contains(std::string(name))) continue;
        const auto found = task.find(name);
        Result done;
        if (found != task.end()) {
            // A marked reply's text is joined from the events, which are stored by now.
            std::expected<std::optional<Json>, std::string> filled;
            // For `runs` and `artifacts` the result keeps its default, a success holding an empty
            // optional, and the value is then taken from the task as sent. The same happens for
            // messages when no filled copy comes back.
            if (name == "messages") filled = messages_with_reply_texts(statements.member_events, task_id, *found);
            if (!filled) return std::unexpected(std::move(filled.error()));
            const Json& value = filled->has_value() ? **filled : *found;
            auto& upsert = statements.upsert_collection;
            upsert.reset();
            done = upsert.bind(1, task_id).bind(2, name).bind(3, core::write_json_compact(value)).run();
        } else {
            auto& remove = statements.delete_collection;
            remove.reset();
            done = remove.bind(1, task_id).bind(2, name).run();
        }
        if (!done) return done;
    }
    return {};
}

// The four identifiers are checked before the database is touched. `next` is the position for the
// next new event and is shared across the loop: with 5 on entry, a new event is stored at 5 and
// leaves 6, while a repeated event uses no position.
[[nodiscard]] Result save_one_event(TaskStatements& statements, const std::string& task_id, const Json& event,
                                    SaveMode mode, std::int64_t& next) {
    const std::string* event_id = core::text_member(event, "id");
    if (event_id == nullptr) return fail("Event has no identifier");
    const std::string* owner = core::text_member(event, "taskId");
    if (owner == nullptr || *owner != task_id) return fail("Event does not belong to its task");
    const std::string* run_id = core::text_member(event, "runId");
    if (run_id == nullptr) return fail("Event has no run");
    const std::string* member_id = core::text_member(event, "memberId");
    if (member_id == nullptr) return fail("Event has no member");
    const std::string text = core::write_json_compact(event);

    auto& find = statements.find_event;
    find.reset();
    auto stored = find.bind(1, task_id).bind(2, *event_id).step();
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) {
        auto& insert = statements.insert_event;
        insert.reset();
        auto done = insert.bind(1, task_id).bind(2, *event_id).bind(3, next).bind(4, *run_id).bind(5, *member_id)
                        .bind(6, text)
                        .run();
        if (!done) return done;
        ++next;
        return {};
    }
    // A full save has just deleted this task's events, and a task id occurs once per snapshot, so
    // a row found here was inserted by the same event list.
    if (mode == SaveMode::full) return fail("Duplicate event identifier in snapshot; source preserved");
    // The find statement must not be reset until the comparison is done, because the text is read
    // from its current row.
    auto stored_text = find.column_text(0);
    if (!stored_text) return std::unexpected(std::move(stored_text.error()));
    if (*stored_text != text) return fail("Conflicting immutable event; existing history preserved");
    return {};  // already stored, byte for byte
}

[[nodiscard]] Result save_task_events(TaskStatements& statements, const std::string& task_id, const Json& task,
                                      SaveMode mode) {
    if (mode == SaveMode::full) {
        // A full save rewrites the history, and erases it for a task without `events`.
        auto& remove = statements.delete_events;
        remove.reset();
        if (auto done = remove.bind(1, task_id).run(); !done) return done;
    }
    const auto events = task.find("events");
    // In a delta save, a missing or empty `events` leaves the stored history as it is.
    if (events == task.end()) return {};
    if (!events->is_array()) return fail("Task events must be an array");
    if (events->empty()) return {};

    auto& next_query = statements.next_position;
    next_query.reset();
    // An aggregate without GROUP BY returns one row even for a task without events, so only the
    // error is tested. After a full save's deletion the count starts at 0; a delta save goes on
    // behind the stored events.
    auto row = next_query.bind(1, task_id).step();
    if (!row) return std::unexpected(std::move(row.error()));
    std::int64_t next = next_query.column_int64(0);
    for (const auto& event : *events) {
        if (auto done = save_one_event(statements, task_id, event, mode, next); !done) return done;
    }
    return {};
}

// A delta save's task that is stored as it is ({"id", "unchanged": true}):
// only its place in the list may move, so a save carries no unchanged
// collections (a long reply's messages) again. A task not stored is refused.
[[nodiscard]] Result keep_task(TaskStatements& statements, const std::string& id, std::int64_t index) {
    auto& stored = statements.task_stored;
    stored.reset();
    auto found = stored.bind(1, id).step();
    if (!found) return std::unexpected(std::move(found.error()));
    // The lookup is needed because the UPDATE below changes no row in two cases, an unknown id and
    // a position that is already right, and so cannot tell them apart.
    if (!*found) return fail("A task saved as unchanged is not stored");
    auto& move = statements.move_task;
    move.reset();
    return move.bind(1, id).bind(2, index).run();
}

[[nodiscard]] Result save_task(TaskStatements& statements, const Json& task, std::int64_t index, SaveMode mode,
                               std::unordered_set<std::string>& seen_ids) {
    if (!task.is_object()) return fail("Task must be an object");
    if (const auto unchanged = task.find("unchanged"); unchanged != task.end() && *unchanged == true) {
        const std::string* id = core::text_member(task, "id");
        // Exactly two members means `id` and `unchanged` and nothing else, so content sent along
        // with the mark is refused and not silently dropped.
        if (mode != SaveMode::delta || id == nullptr || task.size() != 2) {
            return fail("Only a delta save keeps a task unchanged, by its id alone");
        }
        if (auto valid = core::validate_record_id(*id); !valid) return valid;
        // The id must be recorded for an unchanged task too; otherwise the removal at the end of
        // the save would delete it.
        if (!seen_ids.insert(*id).second) return fail("Duplicate task identifier");
        return keep_task(statements, *id, index);
    }
    Json core = build_task_core(task);
    const std::string* id = core::text_member(task, "id");
    if (id == nullptr) return fail("Task has no identifier");
    if (auto valid = core::validate_record_id(*id); !valid) return valid;
    if (!seen_ids.insert(*id).second) return fail("Duplicate task identifier");
    // The empty array records in the core that the task was sent with `events`; the events
    // themselves go to their own rows.
    if (task.contains("events")) core["events"] = Json::array();
    auto unchanged = unchanged_collections(statements, *id, task, mode);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));

    // The task row is written before its events and collections, which refer to it by foreign key.
    auto& upsert = statements.upsert_task;
    upsert.reset();
    if (auto done = upsert.bind(1, *id).bind(2, index).bind(3, core::write_json_compact(core)).run(); !done) {
        return done;
    }
    // The events first: a reply's text may be joined from them.
    if (auto done = save_task_events(statements, *id, task, mode); !done) return done;
    return save_collections(statements, *id, task, *unchanged);
}

}  // namespace

// Members are dropped by name and the others are kept, so an unknown member is stored with the
// core. A task with `id`, `title`, `runs` and `events` gives a core of `id` and `title`.
Json build_task_core(const Json& task) {
    static const std::unordered_set<std::string_view> kStoredApart = {
        "runs", "events", "messages", "artifacts", "historyPending", kUnchangedCollections};
    Json core = Json::object();
    for (const auto& [key, value] : task.items()) {
        if (!kStoredApart.contains(key)) core[key] = value;
    }
    return core;
}

std::expected<void, std::string> save_workspace_snapshot(sqlite3* db, const Json& snapshot, SaveMode mode) {
    if (!snapshot.is_object()) return fail("Workspace must be an object");
    if (auto done = save_workspace_fields(db, snapshot); !done) return done;

    static const Json kNoTasks = Json::array();
    const auto found = snapshot.find("tasks");
    // A snapshot without `tasks` counts as an empty list, so the removal below then deletes every
    // stored task.
    const Json& tasks = found == snapshot.end() ? kNoTasks : *found;
    if (!tasks.is_array()) return fail("Workspace tasks must be an array");

    auto statements = TaskStatements::prepare(db);
    if (!statements) return std::unexpected(std::move(statements.error()));
    // Serves two purposes: it refuses a second task with the same id, and it decides which stored
    // tasks survive. A delta save must therefore still list each task it wants to keep, if only as
    // unchanged.
    std::unordered_set<std::string> seen_ids;
    // The place in the list becomes the stored position. If the list A, B is sent as B, A, then B
    // gets 0 and A gets 1.
    std::int64_t index = 0;
    for (const auto& element : tasks) {
        // A task the intake kept as text is built here, one at a time, and
        // let go before the next: a large workspace is never whole in memory.
        std::expected<Json, std::string> expanded;
        if (core::is_deferred(element)) {
            expanded = core::expand_deferred(element);
            if (!expanded) return std::unexpected(std::move(expanded.error()));
        }
        const Json& task = core::is_deferred(element) ? *expanded : element;
        if (auto done = save_task(*statements, task, index++, mode, seen_ids); !done) return done;
    }
    // The foreign-key cascade removes the collections and events of a deleted task.
    auto removed = delete_absent_rows(db, "SELECT id FROM tasks", "DELETE FROM tasks WHERE id=?1",
                                      [&](const std::string& id) { return seen_ids.contains(id); });
    if (!removed) return removed;
    // Reached only when each step before it succeeded, so the mark is set in the same transaction
    // as the rows it vouches for.
    return mark_storage_initialized(db);
}

std::expected<void, std::string> save_snapshot_transaction(sqlite3* db, const Json& snapshot, SaveMode mode) {
    // IMMEDIATE takes the write lock at the start, so no other connection can write between this
    // save's reads, such as the next event position, and the writes that rely on them.
    auto transaction = Transaction::begin(db, "BEGIN IMMEDIATE");
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    // Returning here skips the commit, and the open transaction is rolled back when its object
    // goes out of scope.
    if (auto saved = save_workspace_snapshot(db, snapshot, mode); !saved) return saved;
    return transaction->commit();
}

std::expected<void, std::string> save_workspace(WorkspaceStorage& storage, const core::Json& snapshot,
                                                SaveMode mode) {
    return with_workspace_connection(
        storage, [&](sqlite3* db) { return save_snapshot_transaction(db, snapshot, mode); });
}

}  // namespace veltrane::storage
