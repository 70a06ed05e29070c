// Handing a local file to the desktop: opening it in the default
// application for its type, or showing it in the file manager.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane::platform {

enum class OpenerFailure {
    cannot_run,  // the system could not start anything (no memory, no processes left)
    not_opened,  // no application is set for the type, or it failed to start
};

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Starts the default application for `mime_type` with the absolute
    // `path` as its one file; returns once it has started.
    [[nodiscard]] virtual std::expected<void, OpenerFailure> open(const std::string& path,
                                                                  std::string_view mime_type) = 0;
    // Shows `path` selected in the file manager; without one on the session
    // bus, opens the folder holding it in the folder's default application.
    [[nodiscard]] virtual std::expected<void, OpenerFailure> reveal(const std::string& path) = 0;
};

// The desktop's own, through GIO's registry of default applications and
// the file manager's D-Bus interface (never a shell, never xdg-open).
std::shared_ptr<FileOpener> system_file_opener();

}  // namespace veltrane::platform
