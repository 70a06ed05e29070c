#include "platform/main_thread.hpp"

#include <unistd.h>

namespace veltrane::platform {

// The main thread is the one whose thread id is the process id.
bool on_process_main_thread() { return ::gettid() == ::getpid(); }

}  // namespace veltrane::platform
