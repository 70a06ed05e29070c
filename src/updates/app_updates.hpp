// The update state that start-up registers empty: what the updater has
// found, downloaded and installed, and the busy flag that keeps update
// operations (and the restart after an install) from overlapping.
#pragma once

#include <atomic>
#include <expected>
#include <string>

#include "core/sync.hpp"

namespace veltrane::updates {

struct PendingUpdateState {
    // Set once an install has succeeded; the restart requires it.
    bool installed = false;
};

struct AppUpdates {
    core::PoisonableMutex<PendingUpdateState> state;
    std::atomic<bool> busy{false};
};

// Owns the busy flag while an update operation runs; clears it when
// released or destroyed.
class UpdateOperation {
public:
    explicit UpdateOperation(std::atomic<bool>& busy) : busy_(&busy) {}
    UpdateOperation(UpdateOperation&& other) noexcept;
    UpdateOperation& operator=(UpdateOperation&&) = delete;
    ~UpdateOperation() { release(); }
    void release();

private:
    std::atomic<bool>* busy_;
};

// Takes the busy flag; when another operation holds it, the message and
// the flag stays as it is.
[[nodiscard]] std::expected<UpdateOperation, std::string> begin_update_operation(AppUpdates& updates);

// The locked state; "The app update state is unavailable. Restart and try again." when poisoned.
[[nodiscard]] std::expected<core::PoisonableMutex<PendingUpdateState>::Guard, std::string> lock_app_updates(
    AppUpdates& updates);

}  // namespace veltrane::updates
