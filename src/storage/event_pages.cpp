#include "storage/event_pages.hpp"

#include "core/data_files.hpp"
#include "core/json.hpp"
#include "core/json_object_writer.hpp"
#include "core/json_quick_check.hpp"
#include "storage/event_rows.hpp"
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
                                                                std::optional<std::int64_t> given_through,
                                                                PageForm form) {
    if (given_through && *given_through < -1) return std::unexpected(std::string("Invalid history boundary"));
    std::int64_t through = 0;
    if (given_through) {
        through = *given_through;
    } else {
        auto highest = highest_position(db, task_id);
        if (!highest) return std::unexpected(std::move(highest.error()));
        through = *highest;
    }

    auto rows_query = Statement::prepare(db,
                                         "SELECT position,json FROM events WHERE task_id=?1 AND position>?2 AND "
                                         "position<=?3 ORDER BY position LIMIT 256");
    if (!rows_query) return std::unexpected(std::move(rows_query.error()));
    rows_query->bind(1, task_id).bind(2, after).bind(3, through);

    // The page is written as it is read: the events (or rows) straight into
    // the answer, the names of rows after them.
    std::string page;
    core::JsonObjectWriter object(page);
    std::string names;
    std::optional<EventRowsWriter> rows;
    if (form == PageForm::rows) {
        rows.emplace(object.key("rows"), names);
    } else {
        object.key("events") += '[';
    }
    std::string rewritten;
    std::size_t total_bytes = 0;
    std::int64_t last = after;
    for (bool first = true;; first = false) {
        auto row = rows_query->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        auto text = rows_query->column_text(1);
        if (!text) return std::unexpected(std::move(text.error()));
        total_bytes += text->size();
        // The first event always fits, so every page that is not empty advances the cursor.
        if (!first && total_bytes > kEventPageBytes) break;
        // A stored text is compact as the save wrote it: checked and copied as
        // it is, it is the value the strict reader would build and write again.
        std::string_view event = *text;
        if (!core::plainly_valid_compact_json(*text, core::kMaxJsonDepth)) {
            auto parsed = core::parse_json(*text);
            if (!parsed) return std::unexpected(stored_json_fault(rows_query->database(), parsed.error()));
            rewritten.clear();
            core::append_json_compact(rewritten, *parsed);
            event = rewritten;
        }
        if (rows) {
            rows->add(event);
        } else {
            if (!first) page += ',';
            page += event;
        }
        last = rows_query->column_int64(0);
    }
    if (rows) {
        rows->end();
        object.key("names") += names;
    } else {
        page += ']';
    }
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
                                                        std::int64_t after, std::optional<std::int64_t> through,
                                                        PageForm form) {
    return with_workspace_connection(storage, [&](sqlite3* db) -> std::expected<std::string, std::string> {
        if (auto valid = core::validate_record_id(task_id); !valid) return std::unexpected(std::move(valid.error()));
        if (after < -1) return std::unexpected(std::string("Invalid history cursor"));
        // Both queries read one state of the database; the job writes nothing.
        // Ended by the guard, which rolls the reading back on every way out.
        auto transaction = Transaction::begin(db, "BEGIN DEFERRED");
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        return read_page(db, task_id, after, through, form);
    });
}

}  // namespace veltrane::storage
