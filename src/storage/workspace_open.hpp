// Opening workspace.sqlite3: the file, the per-connection settings, the
// schema (version 1) and, while nothing was ever stored, the legacy import.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "storage/workspace_database.hpp"

namespace veltrane::storage {

inline constexpr std::string_view kWorkspaceDatabaseName = "workspace.sqlite3";
inline constexpr std::string_view kDatabaseTooNew = "Workspace database is newer than this application; preserved";

// Creates the file (mode 0600) when missing, opens it, refuses a schema newer
// than version 1, creates what is missing of the schema and imports the
// legacy state.json into a database that was never stored into.
[[nodiscard]] std::expected<std::unique_ptr<WorkspaceDatabase>, std::string> open_workspace_storage(
    const std::filesystem::path& data_dir);

// True once a snapshot (or the legacy store) was stored completely.
[[nodiscard]] std::expected<bool, std::string> is_storage_initialized(sqlite3* db);
// The last statement of every save; never undone.
[[nodiscard]] std::expected<void, std::string> mark_storage_initialized(sqlite3* db);

[[nodiscard]] std::expected<std::uint32_t, std::string> read_schema_version(sqlite3* db);

}  // namespace veltrane::storage
