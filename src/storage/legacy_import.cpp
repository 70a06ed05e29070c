#include "storage/legacy_import.hpp"

#include <fcntl.h>

#include <cerrno>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "storage/data_dir.hpp"
#include "storage/sql_statement.hpp"
#include "storage/workspace_open.hpp"
#include "storage/workspace_save.hpp"

namespace veltrane::storage {
namespace {

// The whole file, or the error number of the failure (ENOENT when absent).
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path) {
    core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::unexpected(errno);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) return content;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::expected<void, std::string> store_unless_initialized(sqlite3* db, const core::Json& state) {
    // Another process may have initialized the database since the caller looked.
    auto initialized = is_storage_initialized(db);
    if (!initialized) return std::unexpected(std::move(initialized.error()));
    if (*initialized) return {};
    return save_workspace_snapshot(db, state, SaveMode::full);
}

}  // namespace

std::expected<void, std::string> import_legacy_state(sqlite3* db, const std::filesystem::path& data_dir) {
    auto bytes = read_whole_file(join_path_owned(data_dir, "state.json"));
    if (!bytes) {
        if (bytes.error() == ENOENT) return {};
        return std::unexpected(core::fill("Cannot read migration source; preserved: {}", {core::os_error_text(bytes.error())}));
    }
    auto state = core::parse_json(*bytes);
    if (!state) return std::unexpected(core::fill("Saved state is invalid; file preserved: {}", {state.error()}));

    if (auto begun = execute_script(db, "BEGIN IMMEDIATE"); !begun) return begun;
    auto stored = store_unless_initialized(db, *state);
    if (stored) stored = execute_script(db, "COMMIT");
    if (!stored) rollback_if_open(db);
    return stored;
}

}  // namespace veltrane::storage
