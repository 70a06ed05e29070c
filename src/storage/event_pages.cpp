#include "storage/event_pages.hpp"

#include "core/data_files.hpp"
#include "core/json.hpp"
#include "core/json_object_writer.hpp"
#include "core/json_quick_check.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_connection.hpp"

namespace veltrane::storage {
namespace {

[[nodiscard]] std::expected<std::int64_t, std::string> highest_position(sqlite3* db, const std::string& task_id) {
    auto statement = Statement::prepare(db, "SELECT COALESCE(MAX(position),-1) FROM events WHERE task_id=?1");
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = statement->bind(1, task_id).step();
    if (!row) return std::unexpected(std::move(row.error()));
    return statement->column_int64(0);
}

[[nodiscard]] std::expected<std::string, std::string> read_page(sqlite3* db, const std::string& task_id,
                                                                std::int64_t after,
                                                                std::optional<std::int64_t> given_through) {
    if (given_through && *given_through < -1) return std::unexpected(std::string("Invalid history boundary"));
    std::int64_t through = 0;
    if (given_through) {
        through = *given_through;
    } else {
        auto highest = highest_position(db, task_id);
        if (!highest) return std::unexpected(std::move(highest.error()));
        through = *highest;
    }

    auto rows = Statement::prepare(db,
                                   "SELECT position,json FROM events WHERE task_id=?1 AND position>?2 AND "
                                   "position<=?3 ORDER BY position LIMIT 256");
    if (!rows) return std::unexpected(std::move(rows.error()));
    rows->bind(1, task_id).bind(2, after).bind(3, through);

    std::string events = "[";
    std::size_t total_bytes = 0;
    std::int64_t last = after;
    for (bool first = true;; first = false) {
        auto row = rows->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        auto text = rows->column_text(1);
        if (!text) return std::unexpected(std::move(text.error()));
        total_bytes += text->size();
        // The first event always fits, so every page that is not empty advances the cursor.
        if (!first && total_bytes > kEventPageBytes) break;
        if (!first) events += ',';
        // A stored text is compact as the save wrote it: checked and copied as
        // it is, it is the value the strict reader would build and write again.
        if (core::plainly_valid_compact_json(*text, core::kMaxJsonDepth)) {
            events += *text;
        } else {
            auto event = core::parse_json(*text);
            if (!event) return std::unexpected(stored_json_fault(rows->database(), event.error()));
            core::append_json_compact(events, *event);
        }
        last = rows->column_int64(0);
    }
    events += ']';

    std::string page;
    core::JsonObjectWriter object(page);
    object.key("events") += events;
    if (after < last && last < through) {
        object.key("next") += std::to_string(last);
    } else {
        object.null("next");
    }
    object.key("through") += std::to_string(through);
    object.end();
    return page;
}

}  // namespace

std::expected<std::string, std::string> load_event_page(WorkspaceStorage& storage, const std::string& task_id,
                                                        std::int64_t after, std::optional<std::int64_t> through) {
    return with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<std::string, std::string> {
        if (auto valid = core::validate_record_id(task_id); !valid) return std::unexpected(std::move(valid.error()));
        if (after < -1) return std::unexpected(std::string("Invalid history cursor"));
        // Both queries read one state of the database; the job writes nothing.
        // Ended by the guard, which rolls the reading back on every way out.
        auto transaction = Transaction::begin(db, "BEGIN DEFERRED");
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        return read_page(db, task_id, after, through);
    });
}

}  // namespace veltrane::storage
