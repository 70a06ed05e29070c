/*
 * Builds the report in two phases. Probes run concurrently, each storing its result in its own
 * array slot; once the last thread is joined, a single thread walks the slots in table order and
 * lets each row's reader fill in models, sources and warnings. The readers thus run one at a time,
 * and row order does not depend on which probe finished first.
 */
#include "discovery/scan.hpp"

#include <array>
#include <optional>
#include <thread>

#include "discovery/diagnostics.hpp"

namespace veltrane::discovery {

DiscoveredRuntime discover_models(const AgentHomes& homes, const KnownRuntime& row, const ProbeResult& probe) {
    DiscoveredRuntime runtime{std::string(row.id), std::string(row.name), std::string(row.executable),
                              std::string(row.adapter), probe, {}, {}, {}};
    // Files are read whether or not the tool was found: the page shows what
    // a tool would use once it is installed.
    if (row.read_models != nullptr) {
        row.read_models(runtime, homes.of(row.id), homes);
    } else if (probe.found) {
        runtime.warnings.emplace_back(diagnostic::kRuntimeModelFormatUnsupported);
    }
    if (!runtime.models.empty()) runtime.warnings.emplace_back(diagnostic::kModelsUnverified);
    return runtime;
}

DiscoveryReport scan_local_environment() {
    const AgentHomes homes = current_agent_homes();

    std::array<std::optional<ProbeResult>, kKnownRuntimes.size()> probes;
    {
        // Declared inside the block, after the slots: if starting a thread throws, the jthread
        // destructors join those already running before the slots they write to go away.
        std::array<std::jthread, kKnownRuntimes.size()> threads;
        for (std::size_t i = 0; i < kKnownRuntimes.size(); ++i) {
            threads[i] = std::jthread([&slot = probes[i], executable = kKnownRuntimes[i].executable] {
                // An exception that left the thread's function would end the whole process through
                // std::terminate.
                try {
                    slot = probe_runtime_version(executable);
                } catch (...) {
                    slot.reset();  // this row alone is marked incomplete
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }

    DiscoveryReport report;
    for (std::size_t i = 0; i < kKnownRuntimes.size(); ++i) {
        const ProbeResult probe = probes[i].value_or(
            ProbeResult{false, "", "", std::string(diagnostic::kRuntimeProbeIncomplete)});
        report.runtimes.push_back(discover_models(homes, kKnownRuntimes[i], probe));
    }
    report.scanned_at = format_scanned_at(std::chrono::system_clock::now());
    return report;
}

}  // namespace veltrane::discovery
