/*
 * Answers the page's window commands by name: a few change the window or the theme, the rest read
 * GTK and GDK state and return it as JSON. WindowCommands::call dispatches, and an empty optional
 * tells its caller that the name is none of these. Sizes and positions leave here in device
 * pixels, GTK's logical values times the scale factor. A drag outlives the call that asked for it:
 * PendingMove polls the pointer from the main loop and deletes itself when done, so this code
 * belongs on the GTK main thread.
 */
#include "desktop/plugins/window_commands.hpp"

#include <array>

#include "core/record.hpp"
#include "core/text.hpp"
#include "desktop/window_buttons.hpp"

namespace veltrane::desktop {

namespace {

using core::Json;

// A window that is not yet realized has no GdkWindow and reads as having no state flags, so
// is_minimized, is_fullscreen and is_always_on_top then answer false.
GdkWindowState window_state(const AppWindow& window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window.window));
    return native != nullptr ? gdk_window_get_state(native) : GdkWindowState{};
}

int scale_of(const AppWindow& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }

Json size_json(int width, int height) { return Json{{"height", height}, {"width", width}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// GTK gives logical pixels: 800 by 600 at scale factor 2 is answered as 1600 by 1200.
Json inner_size(const AppWindow& window) {
    int width = 0, height = 0;
    gtk_window_get_size(window.window, &width, &height);
    return size_json(width * scale_of(window), height * scale_of(window));
}

// The frame includes the window manager's decorations where there are any. It is in logical
// pixels, so callers apply the scale, and all zeros until the window is realized.
GdkRectangle frame_of(const AppWindow& window) {
    GdkRectangle frame{};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window.window))) gdk_window_get_frame_extents(native, &frame);
    return frame;
}

Json inner_position(const AppWindow& window) {
    int x = 0, y = 0;
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window.window))) gdk_window_get_origin(native, &x, &y);
    return position_json(x * scale_of(window), y * scale_of(window));
}

// The page asks on its press; the move begins only once the pointer has
// travelled past the drag threshold with the button still held, as on GTK's
// own title bars. So a click moves nothing, a double click still reaches the
// page (which maximises), and a press already released never glues the
// window to the pointer until the next click.
class PendingMove {
public:
    // The first step runs at once, so a button already released starts no timer. step() may have
    // deleted the object by the time it returns, so `move` is used again only when the result says
    // continue.
    static void watch(GtkWindow* window) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr || gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) return;
        auto* move = new PendingMove(window, pointer);
        if (move->step() == G_SOURCE_CONTINUE) {
            g_timeout_add(kPollMs, [](gpointer self) { return static_cast<PendingMove*>(self)->step(); }, move);
        }
    }

private:
    static constexpr unsigned kPollMs = 10;

    // The reference keeps the window object valid between polls even if the window is destroyed
    // meanwhile. The start point is where the pointer stands when the command arrives, which may
    // be a little past the press itself.
    PendingMove(GtkWindow* window, GdkDevice* pointer)
        : window_(GTK_WINDOW(g_object_ref(window))), pointer_(pointer) {
        gdk_device_get_position(pointer_, nullptr, &start_x_, &start_y_);
    }
    ~PendingMove() { g_object_unref(window_); }

    // One poll. Both paths that return G_SOURCE_REMOVE have deleted the object first, so the timer
    // must not run again after them.
    gboolean step() {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
        GdkModifierType held{};
        if (native != nullptr) gdk_device_get_state(pointer_, native, nullptr, &held);
        // Without a GdkWindow `held` stays zero, so a window that goes away while the button is
        // down ends the wait here too.
        if ((held & GDK_BUTTON1_MASK) == 0) {
            delete this;
            return G_SOURCE_REMOVE;
        }
        int x = 0, y = 0;
        gdk_device_get_position(pointer_, nullptr, &x, &y);
        // Either axis may pass GTK's threshold: with a threshold of 8, a pointer 8 pixels to the
        // right keeps waiting and one at 9 starts the move.
        if (!gtk_drag_check_threshold(GTK_WIDGET(window_), start_x_, start_y_, x, y)) return G_SOURCE_CONTINUE;
        gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        delete this;
        return G_SOURCE_REMOVE;
    }

    GtkWindow* window_;
    GdkDevice* pointer_;
    int start_x_ = 0;
    int start_y_ = 0;
};

}  // namespace

// Keeps the preference as it stood before set_theme could overwrite it. GTK must be initialised by
// now, since the settings belong to its screen.
WindowCommands::WindowCommands() {
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    initial_prefer_dark_ = prefer_dark;
}

bool WindowCommands::dark_theme() const {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    // Either sign is enough: a theme named "Adwaita-dark" counts as dark though the preference is
    // off.
    const bool dark = prefer_dark || (theme_name != nullptr && g_str_has_suffix(theme_name, "-dark"));
    g_free(theme_name);
    return dark;
}

// {"theme": "light" | "dark" | null}; null follows the system again.
PluginAnswer WindowCommands::set_theme(const Json& args) {
    std::optional<std::string> theme;
    const std::array fields{core::field("theme", core::Presence::optional, theme, core::read_string)};
    if (auto read = core::read_record(args, "SetThemeArgs", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(read.error());
    }
    // Checked before the setting is touched, so an unknown name leaves the theme as it was.
    if (theme && *theme != "light" && *theme != "dark") {
        return std::unexpected(core::fill("unknown theme {}", {core::debug_quote(*theme)}));
    }
    // If the preference was dark at construction, "light" sets FALSE here and a later null sets
    // TRUE again.
    const gboolean dark = theme ? *theme == "dark" : initial_prefer_dark_;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    return Json(nullptr);
}

std::optional<PluginAnswer> WindowCommands::call(const AppWindow& window, std::string_view command, const Json& args) {
    GtkWindow* w = window.window;
    const GdkWindowState state = window_state(window);
    if (command == "set_theme") return set_theme(args);
    if (command == "start_dragging") {
        PendingMove::watch(window.window);
        return Json(nullptr);
    }
    if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
        toggle_maximized(window.window);
        return Json(nullptr);
    }
    // GTK returns null for a window that was given no title; the page gets an empty string.
    if (command == "title") return Json(gtk_window_get_title(w) != nullptr ? gtk_window_get_title(w) : "");
    if (command == "theme") return Json(dark_theme() ? "dark" : "light");
    // gboolean is an int, so the casts here and below make the answer a JSON boolean and not a
    // number.
    if (command == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
    if (command == "is_focused") return Json(static_cast<bool>(gtk_window_is_active(w)));
    if (command == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(w)));
    if (command == "is_minimized") return Json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (command == "is_fullscreen") return Json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (command == "is_always_on_top") return Json((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (command == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(w)));
    if (command == "is_resizable" || command == "is_maximizable") {
        return Json(static_cast<bool>(gtk_window_get_resizable(w)));
    }
    if (command == "is_minimizable") return Json(true);
    if (command == "is_closable") return Json(static_cast<bool>(gtk_window_get_deletable(w)));
    if (command == "is_enabled") return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w))));
    if (command == "scale_factor") return Json(static_cast<double>(scale_of(window)));
    if (command == "inner_size") return inner_size(window);
    if (command == "inner_position") return inner_position(window);
    if (command == "outer_size") {
        const GdkRectangle frame = frame_of(window);
        return size_json(frame.width * scale_of(window), frame.height * scale_of(window));
    }
    if (command == "outer_position") {
        const GdkRectangle frame = frame_of(window);
        return position_json(frame.x * scale_of(window), frame.y * scale_of(window));
    }
    return std::nullopt;
}

}  // namespace veltrane::desktop
