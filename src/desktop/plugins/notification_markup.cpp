#include "desktop/plugins/notification_markup.hpp"

namespace veltrane::desktop {

namespace {

constexpr const char* kFreedesktopName = "org.freedesktop.Notifications";
// A server that does not answer by then is taken as reading text; it is
// asked once, on the main thread.
constexpr int kCapabilitiesTimeoutMs = 2000;

// GIO sends through the desktop portal in a sandbox or when asked to.
bool sends_through_portal() {
    return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_strcmp0(g_getenv("GTK_USE_PORTAL"), "1") == 0;
}

std::optional<bool> name_has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

std::optional<bool> advertises_body_markup(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(bus, kFreedesktopName, "/org/freedesktop/Notifications",
                                                  kFreedesktopName, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCapabilitiesTimeoutMs, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    bool markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        markup = markup || g_strcmp0(capability, "body-markup") == 0;
    }
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
    return markup;
}

// Whether the server GIO sends to reads bodies as markup; nothing when that
// could not be found out this time. GIO prefers the portal, then GNOME's
// own service when it runs, then the freedesktop server.
std::optional<bool> server_reads_markup(GApplication* app) {
    if (sends_through_portal()) return false;
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    if (bus == nullptr) return false;  // GIO sends nothing either
    const auto gtk_service = name_has_owner(bus, "org.gtk.Notifications");
    if (!gtk_service) return std::nullopt;
    if (*gtk_service) return false;
    return advertises_body_markup(bus);
}

}  // namespace

std::string NotificationMarkup::body_for(GApplication* app, std::string_view body) {
    if (!reads_markup_) reads_markup_ = server_reads_markup(app);  // left unknown, it is asked again next time
    if (!reads_markup_.value_or(false)) return std::string(body);
    gchar* escaped = g_markup_escape_text(body.data(), static_cast<gssize>(body.size()));
    std::string text(escaped);
    g_free(escaped);
    return text;
}

}  // namespace veltrane::desktop
