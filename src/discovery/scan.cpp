#include "discovery/scan.hpp"

#include <array>
#include <optional>
#include <thread>

#include "discovery/claude_models.hpp"
#include "discovery/codex_models.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/dsh_models.hpp"
#include "discovery/kimi_models.hpp"
#include "discovery/pi_models.hpp"
#include "discovery/traex_models.hpp"

namespace veltrane::discovery {

DiscoveredRuntime discover_models(const AgentHomes& homes, const KnownRuntime& row, const ProbeResult& probe) {
    DiscoveredRuntime runtime{std::string(row.id), std::string(row.name), std::string(row.executable),
                              std::string(row.adapter), probe, {}, {}, {}};
    // Files are read whether or not the tool was found: the page shows what
    // a tool would use once it is installed.
    if (row.id == "codex") {
        discover_codex_models(runtime, homes.codex_home);
    } else if (row.id == "claude") {
        discover_claude_models(runtime, homes.claude_config_dir, homes.model_env);
    } else if (row.id == "kimi") {
        discover_kimi_models(runtime, homes.kimi_code_home);
    } else if (row.id == "deepseek-harness") {
        discover_dsh_models(runtime, homes.dsh_home);
    } else if (row.id == "pi") {
        query_pi_models(homes.pi_agent_dir, runtime);
    } else if (row.id == "traex") {
        discover_traex_models(runtime, homes.trae_home);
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
        std::array<std::jthread, kKnownRuntimes.size()> threads;
        for (std::size_t i = 0; i < kKnownRuntimes.size(); ++i) {
            threads[i] = std::jthread([&slot = probes[i], executable = kKnownRuntimes[i].executable] {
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
