// The runtime descriptor as it stands inside a connection fingerprint: a
// live agent connection is reused only for a descriptor whose form is equal,
// so every value goes out as received and every list keeps its order.
#pragma once

#include "core/json.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime {

// {"adapter","args","defaultModel","enabled","executable","id","name","permissions"}
// with `permissions` null or one member per adapter record's profile (each
// null when absent), as that record writes it.
core::Json runtime_config_fingerprint(const RuntimeConfig& runtime);

}  // namespace veltrane::runtime
