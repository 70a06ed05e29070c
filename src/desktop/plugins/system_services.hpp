// The notification and operating-system modules of the shell's service
// commands, and the application queries.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "desktop/plugins/notification_markup.hpp"
#include "desktop/plugins/plugin_answer.hpp"
#include "shell/context/app_config.hpp"

namespace veltrane::desktop {

// is_permission_granted (always), request_permission ("granted") and notify
// ({"options": {title, body}}) through the desktop's notification service,
// the body given as `markup` says its server shows it as text.
std::optional<PluginAnswer> notification_command(GApplication* app, std::string_view command, const core::Json& args,
                                                 NotificationMarkup& markup);

// The user's locale as a BCP 47 tag ("en-US"), none for the C locale;
// read once when the service is set up.
std::optional<std::string> system_locale();

// name, version, identifier, shell_version, supports_multiple_windows.
std::optional<PluginAnswer> app_command(const shell::AppConfig& config, std::string_view command);

}  // namespace veltrane::desktop
