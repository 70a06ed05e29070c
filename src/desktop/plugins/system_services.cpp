/*
 * Answers the notification and application commands at once and works out the system's locale.
 * Each command function returns no value for a name it does not know, which differs from an answer
 * that holds an error message.
 */
#include "desktop/plugins/system_services.hpp"

#include <webkit2/webkit2.h>

#include <array>

#include "core/record.hpp"

namespace veltrane::desktop {

namespace {

using core::Json;

// The options are read before the notification is created, so the error path has nothing to
// release.
[[nodiscard]] PluginAnswer notify(GApplication* app, const Json& args, NotificationMarkup& markup) {
    std::string title;
    std::optional<std::string> body;
    const std::array fields{
        core::field("title", core::Presence::required, title, core::read_string),
        core::field("body", core::Presence::optional, body, core::read_string),
    };
    if (auto read = core::read_record(options_of(args), "NotificationOptions", fields, core::UnknownKeys::ignore);
        !read) {
        return std::unexpected(read.error());
    }
    GNotification* notification = g_notification_new(title.c_str());
    // Without a body, the notification server is not asked how it reads one.
    if (body) g_notification_set_body(notification, markup.body_for(app, *body).c_str());
    // With no id given, the notification cannot be replaced or withdrawn later.
    g_application_send_notification(app, nullptr, notification);
    g_object_unref(notification);
    return Json(nullptr);
}

}  // namespace

std::optional<PluginAnswer> notification_command(GApplication* app, std::string_view command, const Json& args,
                                                 NotificationMarkup& markup) {
    if (command == "is_permission_granted") return Json(true);
    if (command == "request_permission") return Json("granted");
    if (command == "notify") return notify(app, args, markup);
    return std::nullopt;
}

// Turns the first of GLib's language names into a language tag: de_DE.UTF-8 loses its encoding and
// becomes de-DE, and sr_RS@latin becomes sr-RS.
std::optional<std::string> system_locale() {
    const gchar* const* names = g_get_language_names();
    if (names == nullptr || names[0] == nullptr) return std::nullopt;
    std::string name = names[0];
    // Cut before the comparison below, so that C.UTF-8 also counts as C and gives no locale.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

std::optional<PluginAnswer> app_command(const shell::AppConfig& config, std::string_view command) {
    if (command == "name") return Json(config.product_name);
    if (command == "version") return Json(config.version);
    if (command == "identifier") return Json(config.identifier);
    if (command == "supports_multiple_windows") return Json(false);
    if (command == "shell_version") {
        // The version of the WebKitGTK library loaded at run time, which may differ from the
        // headers used to build.
        return Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                    "." + std::to_string(webkit_get_micro_version()));
    }
    return std::nullopt;
}

}  // namespace veltrane::desktop
