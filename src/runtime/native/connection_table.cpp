/*
 * Helpers for finding, reusing and closing long-lived connections. A request is reduced to a text
 * key, a search picks an entry without a turn, and a closed flag with its condition variable lets
 * threads wait until a connection is marked closed.
 */
#include "runtime/native/connection_table.hpp"

#include "core/json.hpp"
#include "runtime/runtime_fingerprint.hpp"

namespace veltrane::runtime {

// Requests share a key only when all eight values match. An absent effort becomes null, so it
// differs from an empty string.
ConnectionFingerprint connection_fingerprint(const StartRequest& request) {
    const core::Json fingerprint{
        {"additionalDirectories", request.additional_directories},
        {"cwd", request.directory},
        {"effort", request.reasoning_effort ? core::Json(*request.reasoning_effort) : core::Json(nullptr)},
        {"member", request.member_id},
        {"model", request.model},
        {"restricted", request.codex_streaming},
        {"runtime", runtime_config_fingerprint(request.runtime)},
        {"task", request.task_id},
    };
    return core::write_json_compact(fingerprint);
}

std::shared_ptr<NativeConnectionEntry> find_idle_connection(const NativeConnectionMap& table) {
    for (const auto& [fingerprint, entry] : table) {
        auto turn = entry->turn.lock();
        // An entry whose turn lock is poisoned is passed over. The lock is released on return, so
        // the entry stays idle only while nobody else gives it a turn.
        if (turn && !turn.value()->has_value()) return entry;
    }
    return nullptr;
}

std::expected<bool, core::Poisoned> wait_connection_closed(NativeConnectionEntry& entry,
                                                           core::PoisonableMutex<bool>::Guard& closed,
                                                           std::chrono::milliseconds limit) {
    // One fixed deadline, so wakeups that find the flag unset do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!*closed) {
        if (entry.closed_changed.wait_until(closed.native(), deadline) == std::cv_status::timeout) break;
    }
    if (entry.closed.is_poisoned()) return std::unexpected(core::Poisoned{});
    // The flag is read again after a timeout, so a close that lands right at the deadline still
    // counts.
    return *closed;
}

void mark_connection_closed(NativeConnectionEntry& entry) {
    auto closed = entry.closed.lock_anyway();
    *closed = true;
    entry.closed_changed.notify_all();
}

}  // namespace veltrane::runtime
