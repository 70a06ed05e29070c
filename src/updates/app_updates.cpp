/*
 * Guards the updater's shared state in two layers. An UpdateOperation keeps the busy flag set for
 * as long as a whole operation runs, while the state lock covers just the short reads and writes
 * inside it. The clear and store functions go through lock_app_updates, so an unavailable state
 * becomes the same message in both.
 */
#include "updates/app_updates.hpp"

#include <utility>

namespace veltrane::updates {

// The source is left with null, so its destructor does not clear the flag that the new owner still
// holds.
UpdateOperation::UpdateOperation(UpdateOperation&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}

void UpdateOperation::release() {
    // The pointer is dropped as the flag is cleared, so a second call, such as the destructor
    // after an explicit release, cannot clear a flag that a later operation has taken.
    if (busy_ != nullptr) std::exchange(busy_, nullptr)->store(false);
}

std::expected<UpdateOperation, std::string> begin_update_operation(AppUpdates& updates) {
    bool expected = false;
    // The strong form matters: a weak exchange may fail on a free flag and report an operation
    // that is not running.
    if (!updates.busy.compare_exchange_strong(expected, true)) {
        return std::unexpected("An app update is in progress. Wait for the current operation to finish.");
    }
    return UpdateOperation(updates.busy);
}

std::expected<core::PoisonableMutex<PendingUpdateState>::Guard, std::string> lock_app_updates(AppUpdates& updates) {
    auto state = updates.state.lock();
    if (!state) return std::unexpected("The app update state is unavailable. Restart and try again.");
    // The guard moves out to the caller, so the lock lasts as long as the returned value does.
    return std::move(*state);
}


std::expected<void, std::string> clear_pending_update(AppUpdates& updates) {
    auto state = lock_app_updates(updates);
    if (!state) return std::unexpected(std::move(state.error()));
    (*state)->pending.reset();
    (*state)->package.reset();
    return {};
}

std::expected<void, std::string> store_pending_update(AppUpdates& updates, UpdateRecord update) {
    auto state = lock_app_updates(updates);
    if (!state) return std::unexpected(std::move(state.error()));
    (*state)->pending = std::move(update);
    (*state)->package.reset();
    return {};
}

}  // namespace veltrane::updates
