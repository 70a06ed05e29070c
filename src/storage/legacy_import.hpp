// The one-time import of state.json, the whole workspace as the application
// kept it before the database existed. The file is only ever read.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <string>

namespace veltrane::storage {

// Stores state.json as a full save would, unless the file is absent (then
// nothing happens and the next opening looks again) or the database was
// initialized meanwhile. Runs on a schema-ready, uninitialized connection.
[[nodiscard]] std::expected<void, std::string> import_legacy_state(sqlite3* db, const std::filesystem::path& data_dir);

}  // namespace veltrane::storage
