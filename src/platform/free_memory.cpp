/*
 * Trims glibc's heap, asking for no spare padding at the top.
 */
#include "platform/free_memory.hpp"

#include <malloc.h>

namespace veltrane::platform {

void return_free_memory() { ::malloc_trim(0); }

}  // namespace veltrane::platform
