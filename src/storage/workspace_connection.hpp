// The steps every storage job runs around its operation: take the storage
// lock, open the database when no connection is held yet, keep it, and run
// the operation on it. The lock is held for the whole operation, so loads,
// saves and event pages never overlap.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "storage/workspace_open.hpp"
#include "storage/workspace_storage.hpp"

namespace veltrane::storage {

inline constexpr std::string_view kStorageLockUnavailable = "Storage lock unavailable";

// `operation` takes the connection and returns std::expected<T, std::string>.
// A failed open keeps nothing, so the next job tries again from the start.
// An operation that throws poisons the lock for the life of the process.
template <class Operation>
std::invoke_result_t<Operation, sqlite3*> with_workspace_connection(WorkspaceStorage& storage, Operation&& operation) {
    auto guard = storage.database.lock();
    if (!guard) return std::unexpected(std::string(kStorageLockUnavailable));
    std::unique_ptr<WorkspaceDatabase>& connection = **guard;
    if (!connection) {
        auto opened = open_workspace_storage(storage.data_dir);
        if (!opened) return std::unexpected(std::move(opened.error()));
        connection = std::move(*opened);
    }
    return operation(connection->handle());
}

}  // namespace veltrane::storage
