// Start-up steps shared by the window application and the headless runner.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/app_services.hpp"

namespace veltrane::shell {

// Makes standard streams usable and writes to dead pipes fail instead of
// killing the process: closed descriptors 0-2 are reopened on /dev/null and
// SIGPIPE is ignored. Records how the process was started, for the restart
// after an update. Aborts when /dev/null cannot be opened.
void prepare_process();

// The setup hook: migrates the previous brand's data when due, creates the
// data directory (named after `bundle_identifier`) and builds the shared services.
[[nodiscard]] std::expected<std::shared_ptr<AppServices>, std::string> setup_app(const std::filesystem::path& data_dir,
                                                                                 std::string_view bundle_identifier);

// "Failed to setup app: error encountered during setup hook: {}"
std::string setup_failure_text(std::string_view hook_error);

}  // namespace veltrane::shell
