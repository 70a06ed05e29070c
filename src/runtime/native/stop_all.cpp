/*
 * Copies the table's entries under its lock, then starts every close and waits with that lock
 * released.
 */
#include "runtime/native/stop_all.hpp"

#include <vector>

namespace veltrane::runtime {

void stop_all_native_connections(NativeConnectionTable& table, std::chrono::milliseconds wait_per_connection) {
    std::vector<std::shared_ptr<NativeConnectionEntry>> entries;
    {
        // Held only while collecting: each monitor takes it to leave the table.
        auto locked = table.lock();
        if (!locked) return;
        // The copied shared pointers keep each entry alive after its monitor has removed it from
        // the table.
        for (const auto& [fingerprint, entry] : **locked) entries.push_back(entry);
    }
    for (const auto& entry : entries) {
        entry->closing.store(true);
        entry->connection->close();
    }
    for (const auto& entry : entries) {
        auto closed = entry->closed.lock();
        // Skips the wait for this entry alone; its close has already been started.
        if (!closed) continue;
        (void)wait_connection_closed(*entry, *closed, wait_per_connection);
    }
}

}  // namespace veltrane::runtime
