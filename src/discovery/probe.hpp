// The version probe: can a tool's executable be found, and what does it say
// when asked for its version? It resolves the executable, runs it with
// --version under a hard 5-second limit (once more when that run timed out:
// a cold first start on a loaded machine can take longer) and reduces what
// the tool prints to one short, clean line. A probe never fails as a whole:
// every outcome, "not found" included, is a ProbeResult.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::discovery {

struct ProbeResult {
    bool found = false;                // the executable was resolved
    std::string path;                  // the resolved path as text; empty when not resolved
    std::string version;               // the cleaned version line; empty unless the tool exited with 0
    std::optional<std::string> error;  // why there is no version; absent on success
};

// Blocks for at most about 10 seconds; safe to run on many threads at once.
ProbeResult probe_runtime_version(std::string_view executable);

// The first non-blank line of `text`, trimmed, without control characters
// and cut to 160 characters.
std::string clean_version_line(std::string_view text);

// {"found":…,"path":…,"version":…,"error":…} in this key order.
void append_probe_result_json(std::string& out, const ProbeResult& probe);
std::string write_probe_result_json(const ProbeResult& probe);

}  // namespace veltrane::discovery
