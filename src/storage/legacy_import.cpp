#include "storage/legacy_import.hpp"

#include <cerrno>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_open.hpp"
#include "storage/workspace_save.hpp"

namespace veltrane::storage {
namespace {

[[nodiscard]] std::expected<void, std::string> store_unless_initialized(sqlite3* db, const core::Json& state) {
    // Another process may have initialized the database since the caller looked.
    auto initialized = is_storage_initialized(db);
    if (!initialized) return std::unexpected(std::move(initialized.error()));
    if (*initialized) return {};
    return save_workspace_snapshot(db, state, SaveMode::full);
}

}  // namespace

std::expected<void, std::string> import_legacy_state(sqlite3* db, const std::filesystem::path& data_dir) {
    // Read as every data file is: a link at its place is not followed, a pipe does not hold the open up.
    const auto path = core::join_path_owned(data_dir, "state.json");
    auto bytes = core::read_whole_file(path, core::FinalLink::refuse);
    if (!bytes) {
        if (bytes.error().is_missing()) return {};
        return std::unexpected(core::fill("Cannot read migration source; preserved: {}", {bytes.error().describe()}));
    }
    auto state = core::parse_json(*bytes);
    if (!state) {
        return std::unexpected(core::fill("Saved state is invalid; file preserved: {} in {}",
                                          {state.error(), core::utf8_lossy(path.native())}));
    }

    auto transaction = Transaction::begin(db, "BEGIN IMMEDIATE");
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    if (auto stored = store_unless_initialized(db, *state); !stored) return stored;
    return transaction->commit();
}

}  // namespace veltrane::storage
