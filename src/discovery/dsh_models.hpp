// Which models DeepSeek Harness names in its settings.yaml: the default model
// and the models listed per provider. Only plain YAML is read; a file with
// tags, anchors or aliases is not interpreted at all. Nothing is run or written.
#pragma once

#include <string>

#include "discovery/report.hpp"

namespace veltrane::discovery {

inline constexpr std::size_t kMaxDshProviders = 128;           // examined, in byte order of their names
inline constexpr std::size_t kMaxDshModelsPerProvider = 257;  // examined, in file order

void discover_dsh_models(DiscoveredRuntime& runtime, const std::string& dsh_home);

}  // namespace veltrane::discovery
