/*
 * Answers two questions about the local machine, the version of one executable and a scan of the
 * whole environment, each as a compact job returning finished JSON text.
 */
#include "discovery/diagnostics.hpp"
#include "discovery/probe.hpp"
#include "discovery/scan.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

void probe_runtime(CommandContext& ctx) {
    std::string executable;
    if (!ctx.read_args({arg("executable", executable)})) return;
    // Neither job here returns an error itself: what the probe or scan found is written into the
    // JSON.
    ctx.run_compact_job([executable = std::move(executable)]() -> std::expected<std::string, std::string> {
        return discovery::write_probe_result_json(discovery::probe_runtime_version(executable));
    });
}

void discover_local_environment(CommandContext& ctx) {
    ctx.run_compact_job(
        []() -> std::expected<std::string, std::string> {
            return discovery::write_report_json(discovery::scan_local_environment());
        },
        std::string(discovery::diagnostic::kLocalScanFailed));
}

}  // namespace veltrane::shell::commands
