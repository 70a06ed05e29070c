// Rebuilding the WorkspaceSnapshot from the tables: in full, or as a
// summary that leaves every history in storage and marks it `historyPending`.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <string>

#include "core/json.hpp"
#include "storage/workspace_storage.hpp"

namespace veltrane::storage {

enum class LoadMode { full, summary };

// Null when nothing was ever stored; otherwise the snapshot object.
[[nodiscard]] std::expected<core::Json, std::string> load_workspace_snapshot(sqlite3* db, LoadMode mode);

// The same as one storage job: under the storage lock, on the kept connection.
[[nodiscard]] std::expected<core::Json, std::string> load_workspace(WorkspaceStorage& storage, LoadMode mode);

}  // namespace veltrane::storage
