// The Veltrane window application.
#include <cstdio>
#include <cstring>

#include "desktop/desktop_shell.hpp"
#include "platform/graphics_device.hpp"
#include "shell/context/app_context.hpp"
#include "shell/context/embedded_assets.hpp"
#include "shell/setup.hpp"

// Starts up in a fixed order: process-wide settings first, then the arguments, then the embedded
// configuration and assets, and last the core and the window. An unknown argument exits with 2
// before any configuration is evaluated, a configuration that fails exits with 101, and otherwise
// the shell's return value becomes the exit status.
int main(int argc, char** argv) {
    namespace shell = veltrane::shell;
    // Before any thread starts: it sets what the web view's processes inherit.
    veltrane::platform::draw_on_processor_without_graphics_device();
    shell::prepare_process();

    veltrane::desktop::LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
            options.automation = true;
        } else {
            std::fprintf(stderr, "Unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    auto context = shell::evaluate_app_context(shell::embedded_app_config_text(), shell::embedded_asset_table());
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().c_str());
        return 101;
    }
    shell::AppCore core(context->config.identifier);
    return veltrane::desktop::run_desktop_shell(core, *context, options);
}
