/*
 * Start-up work in two steps: `prepare_process` puts process-wide state in order, and `setup_app`
 * brings the data directory into place and builds a new `AppServices` around it, stopping at the
 * first failure.
 */
#include "shell/setup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/data_files.hpp"
#include "core/text.hpp"
#include "platform/launch_command.hpp"
#include "shell/identity.hpp"
#include "storage/brand_migration.hpp"

namespace veltrane::shell {

void prepare_process() {
    // Ascending order matters: with 0 and 2 closed, the first pass gets 0 and the third gets 2,
    // because by then the lower descriptors are in use.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened != fd) std::abort();  // the lowest free descriptor is the closed one
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    platform::record_launch_command();
}

std::expected<std::shared_ptr<AppServices>, std::string> setup_app(const std::filesystem::path& data_dir,
                                                                   std::string_view bundle_identifier) {
    // Migration comes first because it returns success without copying once `data_dir` exists;
    // creating the directory earlier would skip it.
    if (auto migrated = storage::migrate_previous_brand_data(data_dir, bundle_identifier, kPreviousBundleIdentifier);
        !migrated) {
        return std::unexpected(migrated.error());
    }
    if (auto created = core::ensure_private_directory(data_dir); !created) {
        return std::unexpected(created.error());
    }
    auto services = std::make_shared<AppServices>();
    services->storage = std::make_shared<storage::WorkspaceStorage>(data_dir);
    services->runtime.data_dir = data_dir;
    return services;
}

std::string setup_failure_text(std::string_view hook_error) {
    return core::fill("Failed to setup app: {}", {core::fill("error encountered during setup hook: {}", {hook_error})});
}

}  // namespace veltrane::shell
