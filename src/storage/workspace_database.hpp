// The one workspace database connection of the process.
#pragma once

#include <sqlite3.h>

namespace veltrane::storage {

class WorkspaceDatabase {
public:
    explicit WorkspaceDatabase(sqlite3* handle) : handle_(handle) {}
    ~WorkspaceDatabase() { sqlite3_close_v2(handle_); }
    WorkspaceDatabase(const WorkspaceDatabase&) = delete;
    WorkspaceDatabase& operator=(const WorkspaceDatabase&) = delete;

    sqlite3* handle() const { return handle_; }

private:
    sqlite3* handle_;
};

}  // namespace veltrane::storage
