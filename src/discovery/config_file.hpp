// Reading one of an agent tool's own files, bounded and without surprises:
// a named pipe never blocks the scan, nothing larger than 2 MiB is read, and
// every problem becomes one warning of the runtime instead of a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "discovery/report.hpp"

namespace veltrane::discovery {

// A tool's configuration file or model listing may be this large, not larger.
inline constexpr std::size_t kMaxConfigBytes = 2 * 1024 * 1024;

// The file's text. Nothing exists at `path`: nothing, silently. Any other
// failure to open: config_read_failed. Once opened, the path is listed in
// `configSources`, and then a file that is no regular file or over 2 MiB
// gives config_skipped, a read error or growth past 2 MiB config_too_large,
// and bytes that are not UTF-8 config_invalid_utf8 (each with the path).
std::optional<std::string> read_config_file(const std::string& path, DiscoveredRuntime& runtime);

}  // namespace veltrane::discovery
