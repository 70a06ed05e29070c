#pragma once

#include "core/tasks.hpp"

namespace veltrane::platform::gtk {

// Runs what other threads post to `queue` on the GLib main loop, in order.
void attach_to_main_loop(core::MainThreadQueue& queue);

}  // namespace veltrane::platform::gtk
