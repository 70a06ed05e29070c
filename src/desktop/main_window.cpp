/*
 * Builds a GTK window from its configuration, puts a web view in it and starts the page. The
 * configuration is applied before the window is first shown, so it appears with its final size and
 * state. The view takes its web context and content manager from the caller, who must have set up
 * what the page needs on them.
 */
#include "desktop/main_window.hpp"

#include "desktop/asset_schemes.hpp"
#include "desktop/context_menu.hpp"
#include "desktop/navigation_policy.hpp"
#include "desktop/window_buttons.hpp"
#include "shell/command_context.hpp"
#include "shell/context/window_icon.hpp"

namespace veltrane::desktop {

namespace {

gboolean hide_instead_of_closing(GtkWidget* window, GdkEvent*, gpointer) {
    // Runs and their events go on while the window is hidden; a second
    // launch of the application shows it again.
    gtk_widget_hide(window);
    // TRUE ends the signal here; with FALSE the default handler would go on to destroy the window
    // and its page.
    return TRUE;
}

void apply_window_config(GtkWindow* window, const shell::WindowConfig& config) {
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry limits{};
    limits.min_width = config.min_width;
    limits.min_height = config.min_height;
    // Only the minimum size is flagged, so the other fields of `limits` are ignored and the window
    // has no upper bound.
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_accept_focus(window, config.focus);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

AppWindow create_main_window(GtkApplication* app, const shell::WindowConfig& config, const WindowSetup& setup) {
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
    apply_window_config(window, config);

    // These properties can be set only while the view is being constructed, hence g_object_new
    // with all three at once.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.web_context,
                                              "user-content-manager", setup.content, "is-controlled-by-automation",
                                              setup.controlled_by_automation, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    install_context_menu(view);
    add_content_under_window_buttons(window, GTK_WIDGET(view), setup.content);

    // Windows with another label keep GTK's default and are destroyed when closed.
    if (config.label == shell::kMainWindowLabel) g_signal_connect(window, "delete-event", G_CALLBACK(hide_instead_of_closing), nullptr);

    // Loading starts whether or not the window is shown, so a window configured as hidden has its
    // page under way when it is presented later.
    show_app_page(view, setup.content, std::string(kAppOrigin) + "/" + config.url);
    gtk_widget_show(GTK_WIDGET(view));
    if (config.visible) gtk_window_present(window);
    return {config.label, window, view};
}

void use_app_icon_for_windows() {
    using shell::kWindowIconSize;
    const auto pixels = shell::embedded_window_icon();
    // The bytes are not copied, and the pixbuf refers to them, so the embedded pixels must stay in
    // place as long as the icon is used.
    GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
    // Each pixel is four bytes, red, green, blue and alpha at 8 bits, which makes a row
    // kWindowIconSize * 4 bytes with no padding.
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize, kWindowIconSize,
                                                kWindowIconSize * 4);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
}

void present_window(const AppWindow& window) { gtk_window_present(window.window); }

}  // namespace veltrane::desktop
