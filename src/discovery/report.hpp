// The discovery report that answers the setup and settings pages, and its
// exact JSON form (compact, keys in declared order).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "discovery/probe.hpp"

namespace veltrane::discovery {

struct DiscoveredModel {
    std::vector<std::string> aliases;  // written only when not empty
    std::string model_id;
    std::string name;
    std::string source;  // one or more sources joined by " · "
    // Written only when present; present and empty is written as [].
    std::optional<std::vector<std::string>> supported_reasoning_efforts;
    bool selected = false;
};

struct DiscoveredRuntime {
    std::string id, name, executable, adapter;  // the KnownRuntime row
    ProbeResult probe;
    std::vector<DiscoveredModel> models;
    std::vector<std::string> config_sources;
    std::vector<std::string> warnings;  // diagnostic codes, in the order they arose
};

struct DiscoveryReport {
    std::string scanned_at;
    std::vector<DiscoveredRuntime> runtimes;  // the known runtimes, in table order
};

// RFC 3339 in UTC with "+00:00" and as few fractional digits (0, 3, 6 or 9)
// as show the time exactly: 2025-03-01T08:15:30.250+00:00.
std::string format_scanned_at(std::chrono::system_clock::time_point at);

void append_model_json(std::string& out, const DiscoveredModel& model);
void append_runtime_json(std::string& out, const DiscoveredRuntime& runtime);
std::string write_report_json(const DiscoveryReport& report);

}  // namespace veltrane::discovery
