// Shared state handed to the commands: built once by the setup hook and
// read-only afterwards; each handle carries its own lock.
#pragma once

#include <memory>

#include "runtime/runtime_manager.hpp"
#include "storage/workspace_storage.hpp"
#include "updates/app_updates.hpp"

namespace veltrane::shell {

struct AppServices {
    std::shared_ptr<storage::WorkspaceStorage> storage;
    runtime::RuntimeManager runtime;
};

// The update state; registered empty at start-up and owned by the updater.
using AppUpdates = updates::AppUpdates;

}  // namespace veltrane::shell
