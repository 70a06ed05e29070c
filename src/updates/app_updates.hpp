// The update state that start-up registers empty: what the updater has
// found, downloaded and installed, and the busy flag that keeps update
// operations (and the restart after an install) from overlapping.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/unique_fd.hpp"
#include "core/sync.hpp"
#include "updates/update_record.hpp"

namespace veltrane::updates {

// A verified package as it was downloaded: an unnamed file (gone once the
// last holder closes it), read by offset so that holders never share a
// position. Shared with the install without copying.
struct PackageFile {
    core::UniqueFd file;
    std::uint64_t size = 0;
};
using UpdatePackage = std::shared_ptr<const PackageFile>;

// Idle (nothing, nothing, false), Available (update, nothing, false),
// Downloaded (update, package, false), Installed (nothing, nothing, true).
// A package always belongs to the pending update: whatever replaces or
// clears `pending` drops it in the same locked step.
struct PendingUpdateState {
    std::optional<UpdateRecord> pending;
    UpdatePackage package;
    // Set once an install has succeeded, never cleared; the restart requires it.
    bool installed = false;
};

// Never held while another lock is taken, nor across network or install work.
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

// Drops the pending update and its package; `installed` stays.
[[nodiscard]] std::expected<void, std::string> clear_pending_update(AppUpdates& updates);

// Makes `update` the pending one and drops any package; `installed` stays.
[[nodiscard]] std::expected<void, std::string> store_pending_update(AppUpdates& updates, UpdateRecord update);

}  // namespace veltrane::updates
