// The storage half of the shared services: the data directory and the
// storage lock over the workspace database connection, opened on first use
// and then kept for the life of the process.
#pragma once

#include <filesystem>
#include <memory>

#include "core/sync.hpp"
#include "storage/workspace_database.hpp"

namespace veltrane::storage {


struct WorkspaceStorage {
    explicit WorkspaceStorage(std::filesystem::path dir) : data_dir(std::move(dir)) {}

    std::filesystem::path data_dir;
    core::PoisonableMutex<std::unique_ptr<WorkspaceDatabase>> database;
};

}  // namespace veltrane::storage
