// Whether the caller runs on the process's main thread, the one that
// toolkits which are not thread-safe expect to be used from.
#pragma once

namespace veltrane::platform {

bool on_process_main_thread();

}  // namespace veltrane::platform
