// Which models Kimi Code declares: the aliases of its config.toml, the
// default one selected, each with the reasoning efforts it supports.
// Nothing is run, nothing written.
#pragma once

#include <string>

#include "discovery/report.hpp"

namespace veltrane::discovery {

inline constexpr std::size_t kMaxKimiAliases = 257;  // examined, in byte order

void discover_kimi_models(DiscoveredRuntime& runtime, const std::string& kimi_code_home);

}  // namespace veltrane::discovery
