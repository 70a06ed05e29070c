/*
 * Routes a service command by its module to the code that carries it out. Dialogs keep the
 * responder and answer later; the other modules return an optional answer, which is settled here
 * in one place. False means that nothing here took the call and the responder is still unused.
 */
#include "desktop/plugins/desktop_plugins.hpp"

#include "desktop/plugins/dialogs.hpp"
#include "desktop/plugins/system_services.hpp"

namespace veltrane::desktop {

// The windows and the configuration are kept by reference and must outlive this object. The locale
// is read once, here.
DesktopPlugins::DesktopPlugins(GApplication* app, const AppWindows& windows, const shell::AppConfig& config)
    : app_(app), windows_(windows), config_(config), locale_(system_locale()) {}

bool DesktopPlugins::call(const shell::PluginCall& call, const shell::Responder& responder) {
    const AppWindow* window = windows_.by_label(call.window);
    std::optional<PluginAnswer> answer;
    if (call.module == "dialog") {
        return run_dialog_command(window != nullptr ? window->window : nullptr, call.command, call.args, responder);
    }
    if (call.module == "window" && window != nullptr) {
        answer = window_commands_.call(*window, call.command, call.args);
    } else if (call.module == "notification") {
        answer = notification_command(app_, call.command, call.args, notification_markup_);
    } else if (call.module == "os" && call.command == "locale") {
        // An unknown locale is still an answer, null, and not an unhandled command.
        answer = locale_ ? core::Json(*locale_) : core::Json(nullptr);
    } else if (call.module == "app") {
        answer = app_command(config_, call.command);
    }
    if (!answer) return false;
    *answer ? responder.resolve(**answer) : responder.reject(answer->error());
    return true;
}

}  // namespace veltrane::desktop
