// Handing memory that was freed back to the system. The allocator keeps
// freed blocks for reuse; after a save or load of a large workspace that
// would leave hundreds of megabytes resident in an idle application.
#pragma once

namespace veltrane::platform {

void return_free_memory();

}  // namespace veltrane::platform
