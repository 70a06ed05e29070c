#pragma once

#include "core/tasks.hpp"

namespace veltrane::desktop {

// Runs what other threads post to `queue` on the GLib main loop, in order.
void attach_to_main_loop(core::MainThreadQueue& queue);

}  // namespace veltrane::desktop
