// The platform's side of the shell's service commands ("plugin:" names the
// allowed list lets through): dialogs, notifications, the operating-system
// locale, the window and the application queries.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "desktop/app_windows.hpp"
#include "desktop/plugins/notification_markup.hpp"
#include "desktop/plugins/window_commands.hpp"
#include "shell/bridge/ipc_bridge.hpp"

namespace veltrane::desktop {

class DesktopPlugins : public shell::PluginHost {
public:
    DesktopPlugins(GApplication* app, const AppWindows& windows, const shell::AppConfig& config);
    bool call(const shell::PluginCall& call, const shell::Responder& responder) override;

private:
    GApplication* app_;
    const AppWindows& windows_;
    const shell::AppConfig& config_;
    std::optional<std::string> locale_;
    WindowCommands window_commands_;
    NotificationMarkup notification_markup_;
};

}  // namespace veltrane::desktop
