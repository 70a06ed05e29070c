// Which models Codex offers and which one its configuration selects, from
// config.toml with its named profiles, the model catalog it names and the
// models_cache.json Codex keeps beside it. Nothing is run, nothing written.
#pragma once

#include <string>
#include <string_view>

#include "discovery/report.hpp"

namespace veltrane::discovery {

inline constexpr std::size_t kMaxCodexProfiles = 128;
inline constexpr std::size_t kMaxCatalogEntries = 257;  // examined per file, hidden ones included

void discover_codex_models(DiscoveredRuntime& runtime, const std::string& codex_home);

// Adds the entries of one catalog file (a model catalog or models_cache.json)
// under `source`; efforts go to models that have none yet, so the first file
// that declares them wins.
void read_codex_catalog(const std::string& path, std::string_view source, DiscoveredRuntime& runtime);

}  // namespace veltrane::discovery
