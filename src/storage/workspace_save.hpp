// Storing a WorkspaceSnapshot: every top-level key as one row, every task
// as its core, its collections and its immutable event rows. Unchanged rows
// are never rewritten, so the page can save the whole workspace often.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <string>

#include "core/json.hpp"
#include "storage/workspace_storage.hpp"

namespace veltrane::storage {

enum class SaveMode {
    full,   // the snapshot is the whole truth: each task's history is written again
    delta,  // each task's events may be only the new ones; stored events are kept
};

// BEGIN IMMEDIATE, save, COMMIT; any failure rolls everything back.
[[nodiscard]] std::expected<void, std::string> save_snapshot_transaction(sqlite3* db, const core::Json& snapshot,
                                                                       SaveMode mode);

// The same as one storage job: under the storage lock, on the kept connection.
[[nodiscard]] std::expected<void, std::string> save_workspace(WorkspaceStorage& storage, const core::Json& snapshot,
                                                            SaveMode mode);

// The save itself, inside the caller's transaction.
[[nodiscard]] std::expected<void, std::string> save_workspace_snapshot(sqlite3* db, const core::Json& snapshot,
                                                                       SaveMode mode);

// The task without `runs`, `events`, `messages`, `artifacts` and `historyPending`.
core::Json build_task_core(const core::Json& task);

}  // namespace veltrane::storage
