// Installing the downloaded update: the command's checks of the location
// and the state, the job that replaces the bundle while no turn is live,
// and recording the outcome.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "runtime/runtime_manager.hpp"
#include "updates/app_updates.hpp"

namespace veltrane::updates {

struct InstallJob {
    UpdateRecord update;
    UpdatePackage package;
    std::filesystem::path bundle;
};

// Checks that `executable` (recorded at start-up) runs from the installed
// bundle, then reads the state: installed, pending and package, in that
// order. The job's inputs, or the message; nothing is changed.
[[nodiscard]] std::expected<InstallJob, std::string> prepare_install(AppUpdates& updates,
                                                                   const std::filesystem::path& executable);

// The blocking job: the lifecycle gate (only tried), no live turn, every
// agent connection closed, then the bundle replaced; the gate is held
// throughout and released at the end on every path.
[[nodiscard]] std::expected<void, std::string> install_update_gate(const InstallJob& job,
                                                                 runtime::RuntimeManager& runtime);

// Installed: `installed` set, `pending` and `package` dropped.
[[nodiscard]] std::expected<void, std::string> record_installed(AppUpdates& updates);

}  // namespace veltrane::updates
