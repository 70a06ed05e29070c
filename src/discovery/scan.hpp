// The discovery scan behind discover_local_environment: probe the known
// tools in parallel, then discover each tool's models one after another.
#pragma once

#include "discovery/agent_homes.hpp"
#include "discovery/known_runtimes.hpp"
#include "discovery/probe.hpp"
#include "discovery/report.hpp"

namespace veltrane::discovery {

// Probes every known runtime on a thread of its own (so the slowest probe,
// at most about 5 s, bounds the probing), then fills each row in table
// order. Throws only when a probe thread cannot be started; the command
// turns that into local_scan_failed.
DiscoveryReport scan_local_environment();

// One row of the report from its table row and its probe.
DiscoveredRuntime discover_models(const AgentHomes& homes, const KnownRuntime& row, const ProbeResult& probe);

}  // namespace veltrane::discovery
