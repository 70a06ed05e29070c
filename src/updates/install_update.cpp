/*
 * Takes a downloaded update to a replaced bundle in three steps. prepare_install gathers the job's
 * inputs under the state lock, install_update_gate works from that job and leaves the update state
 * alone, and record_installed takes the lock again to store the success. They belong in this
 * order, the last one only after the gate step succeeded.
 */
#include "updates/install_update.hpp"

#include "core/text.hpp"
#include "runtime/lifecycle_change.hpp"
#include "updates/bundle_install.hpp"

namespace veltrane::updates {

std::expected<InstallJob, std::string> prepare_install(AppUpdates& updates, const std::filesystem::path& executable) {
    if (executable.empty()) return std::unexpected(std::string("Could not determine the app installation location."));
    auto bundle = installed_bundle_dir(executable);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    auto state = lock_app_updates(updates);
    if (!state) return std::unexpected(std::move(state.error()));
    // Asked first because record_installed drops pending and package: after an install the next
    // check would otherwise answer "Check for updates first."
    if ((*state)->installed) return std::unexpected(std::string("The update is already installed. Restart Veltrane."));
    if (!(*state)->pending) return std::unexpected(std::string("Check for updates first."));
    if (!(*state)->package) return std::unexpected(std::string("Download and verify the update package first."));
    return InstallJob{*(*state)->pending, (*state)->package, std::move(*bundle)};
}

std::expected<void, std::string> install_update_gate(const InstallJob& job, runtime::RuntimeManager& runtime) {
    auto gate = runtime::prepare_lifecycle_change(runtime, runtime::LifecycleGate::Holder::install);
    if (!gate) return std::unexpected(std::move(gate.error()));
    if (auto installed = install_bundle_file(job.bundle, job.package->file.get(), job.update.version); !installed) {
        // Nothing here has cleared pending or package, so prepare_install can hand out the same
        // job for a retry.
        return std::unexpected(
            core::fill("Update installation failed. The downloaded update package can be retried: {}", {installed.error()}));
    }
    return {};
}

std::expected<void, std::string> record_installed(AppUpdates& updates) {
    auto state = lock_app_updates(updates);
    if (!state) return std::unexpected(std::move(state.error()));
    (*state)->installed = true;
    (*state)->pending.reset();
    (*state)->package.reset();
    return {};
}

}  // namespace veltrane::updates
