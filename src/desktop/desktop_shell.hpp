// The window application on GTK and WebKitGTK: a single-instance
// GtkApplication whose one window shows the embedded page, with the page's
// bridge to the command table and the shell's own service commands.
#pragma once

#include "shell/app_core.hpp"
#include "shell/context/app_context.hpp"

namespace veltrane::desktop {

struct LaunchOptions {
    bool automation = false;  // started by WebKitWebDriver
};

// Runs the application until it quits and returns the exit status. Fatal
// start-up failures write their line to standard error and end the process
// with status 101.
int run_desktop_shell(shell::AppCore& core, const shell::AppContext& context, const LaunchOptions& options);

}  // namespace veltrane::desktop
