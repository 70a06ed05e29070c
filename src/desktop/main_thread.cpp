#include "desktop/main_thread.hpp"

#include <glib.h>

#include <atomic>

namespace veltrane::desktop {

namespace {

struct Pump {
    core::MainThreadQueue* queue;
    std::atomic<bool> scheduled{false};
};

gboolean run_queued(gpointer data) {
    auto* pump = static_cast<Pump*>(data);
    // Cleared first: a post while the batch runs schedules the next one.
    pump->scheduled.store(false);
    pump->queue->run_pending();
    return G_SOURCE_REMOVE;
}

}  // namespace

void attach_to_main_loop(core::MainThreadQueue& queue) {
    auto* pump = new Pump{&queue};  // lives as long as the process
    queue.set_waker([pump] {
        if (!pump->scheduled.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, pump, nullptr);
    });
    if (!pump->scheduled.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, pump, nullptr);
}

}  // namespace veltrane::desktop
