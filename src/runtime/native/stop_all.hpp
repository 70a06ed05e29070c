// Closing every long-lived agent connection: before an update install, a
// restart, and at the application's exit. All closes start before any
// wait; then each connection is waited for, one after the other, up to 4 s
// each (its monitor sets `closed` once the child is gone). A connection not
// closed by then is left to its monitor, which goes on ending it.
#pragma once

#include <chrono>

#include "runtime/native/connection_table.hpp"

namespace veltrane::runtime {

// Never fails; a poisoned table closes nothing.
void stop_all_native_connections(NativeConnectionTable& table,
                                 std::chrono::milliseconds wait_per_connection = kConnectionCloseWait);

}  // namespace veltrane::runtime
