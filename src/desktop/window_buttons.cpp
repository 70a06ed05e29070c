/*
 * Lays GTK window buttons over the top corners of the page and tells the page how much room they
 * take. add_content_under_window_buttons builds an overlay that owns a WindowButtons object; that
 * object fills a left and a right box from the desktop's decoration layout. Signals drive it
 * afterwards: a layout change rebuilds both boxes, a window state change swaps the maximise icon,
 * and a new allocation measures the boxes again. The measured widths reach the page as a user
 * style sheet, replaced only when they change.
 */
#include "desktop/window_buttons.hpp"

#include <array>
#include <string>
#include <vector>

#include "desktop/asset_schemes.hpp"
#include "desktop/decoration_layout.hpp"

namespace veltrane::desktop {

namespace {

// The height of the page's title bar (the first row of `.app-frame` in the
// page's styles): the buttons stand centred on it.
constexpr int kPageTitleBarHeight = 40;

// Equal margins on both sides of each button: with a homogeneous box every
// button owns an equal share of the room the page leaves.
constexpr const char* kButtonsCss = ".window-buttons button.titlebutton { margin: 0 5px; }";

struct ButtonLook {
    const char* style_class;
    const char* icon;
    const char* name;  // GTK's own translated name, as its header bars give it
};

ButtonLook look_of(TitleButton button) {
    switch (button) {
        case TitleButton::minimize: return {"minimize", "window-minimize-symbolic", "Minimize"};
        case TitleButton::maximize: return {"maximize", "window-maximize-symbolic", "Maximize"};
        case TitleButton::close: return {"close", "window-close-symbolic", "Close"};
    }
    return {};
}

// Used both when a button is built and when the window state changes, so a button rebuilt in a
// maximised window starts with the restore icon.
const char* maximize_icon(GtkWindow* window) {
    return gtk_window_is_maximized(window) ? "window-restore-symbolic" : "window-maximize-symbolic";
}

// The provider applies to the whole screen, so one is enough for any number of windows. The plain
// static flag relies on calls from the GTK main thread only.
void install_button_style() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kButtonsCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void on_minimize(GtkButton*, gpointer window) { gtk_window_iconify(GTK_WINDOW(window)); }
void on_maximize(GtkButton*, gpointer window) { toggle_maximized(GTK_WINDOW(window)); }
// The window's own close request: the main window hides rather than closes.
void on_close(GtkButton*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }

// A press between the buttons moves the window, as on any title bar.
gboolean on_press_beside_buttons(GtkWidget* overlay, GdkEventButton* event, gpointer window) {
    // Presses on a button or on the page can bubble up to the overlay as well. Only those whose
    // own widget is the overlay fell between the buttons; FALSE leaves the others to their usual
    // handling.
    if (gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) != overlay || event->button != GDK_BUTTON_PRIMARY) {
        return FALSE;
    }
    // GDK sends a double click as ordinary presses followed by a GDK_2BUTTON_PRESS, so the two
    // kinds are told apart by type.
    if (event->type == GDK_2BUTTON_PRESS) {
        toggle_maximized(GTK_WINDOW(window));
    } else if (event->type == GDK_BUTTON_PRESS) {
        gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<int>(event->button), static_cast<int>(event->x_root),
                                   static_cast<int>(event->y_root), event->time);
    }
    return TRUE;
}

// The fixed left-to-right direction makes GTK_ALIGN_START mean the left corner and keeps the
// buttons in layout order, also in right-to-left locales.
GtkWidget* side_box(GtkAlign side) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    gtk_widget_set_direction(box, GTK_TEXT_DIR_LTR);
    gtk_widget_set_halign(box, side);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_size_request(box, -1, kPageTitleBarHeight);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "window-buttons");
    return box;
}

// The natural width includes the margins from kButtonsCss. In a homogeneous box the widest button
// sets each share: three buttons whose widest asks 34 pixels with margins need 102. A hidden box
// needs no room.
int room_of(GtkWidget* box) {
    if (!gtk_widget_get_visible(box)) return 0;
    int natural = 0;
    gtk_widget_get_preferred_width(box, nullptr, &natural);
    return natural;
}

// The buttons of one window: rebuilt when the desktop's layout changes, the
// maximise button's icon following the window's state.
class WindowButtons {
public:
    // The boxes must exist before the signals are connected and before rebuild() fills them, since
    // the handlers reach into sides_.
    WindowButtons(GtkWindow* window, GtkOverlay* overlay, WebKitUserContentManager* user_content)
        : window_(window), user_content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(user_content))) {
        sides_ = {side_box(GTK_ALIGN_START), side_box(GTK_ALIGN_END)};
        for (GtkWidget* box : sides_) {
            gtk_overlay_add_overlay(overlay, box);
            // A theme or icon change can alter the buttons' width without a rebuild; the new
            // allocation is the cue to measure again.
            g_signal_connect_swapped(box, "size-allocate", G_CALLBACK(+[](WindowButtons* self) { self->publish_room(); }),
                                     this);
        }
        gtk_widget_add_events(GTK_WIDGET(overlay), GDK_BUTTON_PRESS_MASK);
        g_signal_connect(overlay, "button-press-event", G_CALLBACK(on_press_beside_buttons), window);
        state_handler_ = g_signal_connect_swapped(
            window, "window-state-event", G_CALLBACK(+[](WindowButtons* self) -> gboolean {
                // FALSE lets the window's other handlers see the event too.
                self->show_maximized_state();
                return FALSE;
            }),
            this);
        layout_handler_ = g_signal_connect_swapped(gtk_settings_get_default(), "notify::gtk-decoration-layout",
                                                   G_CALLBACK(+[](WindowButtons* self) { self->rebuild(); }), this);
        rebuild();
    }

    // Both handlers hold a bare `this`. The settings object is shared and outlives the window, so
    // a handler left on it would call into freed memory at the next layout change.
    ~WindowButtons() {
        g_signal_handler_disconnect(gtk_settings_get_default(), layout_handler_);
        g_signal_handler_disconnect(window_, state_handler_);
        if (room_sheet_ != nullptr) webkit_user_style_sheet_unref(room_sheet_);
        g_object_unref(user_content_);
    }

    WindowButtons(const WindowButtons&) = delete;
    WindowButtons& operator=(const WindowButtons&) = delete;

private:
    void rebuild() {
        gchar* layout_text = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-decoration-layout", &layout_text, nullptr);
        const DecorationLayout layout = parse_decoration_layout(layout_text != nullptr ? layout_text : "");
        g_free(layout_text);
        // fill() destroys the old buttons with their images, so the pointers to them must go
        // first.
        maximize_images_.clear();
        fill(sides_[0], layout.left);
        fill(sides_[1], layout.right);
        // Called directly because a box that has just been hidden gets no allocation to trigger
        // it.
        publish_room();
    }

    // Leaves out buttons the window cannot honour. With minimise, maximise and close asked for in
    // a window that cannot be resized, the box gets minimise and close; if nothing remains, it is
    // hidden and its room becomes 0.
    void fill(GtkWidget* box, const std::vector<TitleButton>& buttons) {
        gtk_container_foreach(GTK_CONTAINER(box), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
        bool any = false;
        for (const TitleButton button : buttons) {
            if (button == TitleButton::maximize && !gtk_window_get_resizable(window_)) continue;
            if (button == TitleButton::close && !gtk_window_get_deletable(window_)) continue;
            GtkWidget* widget = title_button(button);
            gtk_container_add(GTK_CONTAINER(box), widget);
            gtk_widget_show_all(widget);
            any = true;
        }
        gtk_widget_set_visible(box, any);
    }

    GtkWidget* title_button(TitleButton kind) {
        const ButtonLook look = look_of(kind);
        GtkWidget* button = gtk_button_new();
        // A click on the button then leaves the keyboard focus in the page.
        gtk_widget_set_can_focus(button, FALSE);
        gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
        GtkStyleContext* style = gtk_widget_get_style_context(button);
        gtk_style_context_add_class(style, "titlebutton");
        gtk_style_context_add_class(style, look.style_class);
        GtkWidget* image = gtk_image_new_from_icon_name(
            kind == TitleButton::maximize ? maximize_icon(window_) : look.icon, GTK_ICON_SIZE_MENU);
        gtk_container_add(GTK_CONTAINER(button), image);
        // The button holds only an image, so assistive tools need a name; it is looked up in GTK
        // 3's own translation domain.
        atk_object_set_name(gtk_widget_get_accessible(button), g_dgettext("gtk30", look.name));
        switch (kind) {
            case TitleButton::minimize: g_signal_connect(button, "clicked", G_CALLBACK(on_minimize), window_); break;
            case TitleButton::maximize:
                g_signal_connect(button, "clicked", G_CALLBACK(on_maximize), window_);
                maximize_images_.push_back(image);
                break;
            case TitleButton::close: g_signal_connect(button, "clicked", G_CALLBACK(on_close), window_); break;
        }
        return button;
    }

    // Changes the images in place, which keeps the button under the pointer alive while its own
    // click is changing the state.
    void show_maximized_state() {
        for (GtkWidget* image : maximize_images_) {
            gtk_image_set_from_icon_name(GTK_IMAGE(image), maximize_icon(window_), GTK_ICON_SIZE_MENU);
        }
    }

    // The page reads the room as custom properties of its root element; a
    // user style sheet reaches it before its first paint and on every change.
    void publish_room() {
        const std::array room{room_of(sides_[0]), room_of(sides_[1])};
        // Allocations come often and mostly change nothing; this keeps the page from being
        // restyled each time.
        if (room == published_) return;
        published_ = room;
        // The old sheet is removed before the new one is added, or sheets would pile up in the
        // content manager.
        if (room_sheet_ != nullptr) {
            webkit_user_content_manager_remove_style_sheet(user_content_, room_sheet_);
            webkit_user_style_sheet_unref(room_sheet_);
        }
        // Room of 0 and 102 gives "--window-buttons-left: 0px" and "--window-buttons-right:
        // 102px".
        const std::string css = ":root { --window-buttons-left: " + std::to_string(room[0]) +
                                "px; --window-buttons-right: " + std::to_string(room[1]) + "px; }";
        // The pattern limits the sheet to documents of the application's own origin; the list must
        // end in a null pointer.
        const std::string own_documents = std::string(kAppOrigin) + "/*";
        const char* const allowed[] = {own_documents.c_str(), nullptr};
        room_sheet_ = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_STYLE_LEVEL_USER, allowed, nullptr);
        webkit_user_content_manager_add_style_sheet(user_content_, room_sheet_);
    }

    GtkWindow* window_;
    WebKitUserContentManager* user_content_;
    std::array<GtkWidget*, 2> sides_{};  // left, right
    // Borrowed pointers: the images belong to their buttons and are valid until the next fill().
    std::vector<GtkWidget*> maximize_images_;
    WebKitUserStyleSheet* room_sheet_ = nullptr;
    // No real width is negative, so the first publish_room() always publishes, even when both
    // sides are 0.
    std::array<int, 2> published_{-1, -1};
    gulong state_handler_ = 0;
    gulong layout_handler_ = 0;
};

}  // namespace

void toggle_maximized(GtkWindow* window) {
    if (!gtk_window_get_resizable(window)) return;
    // This only asks the window manager. The button's icon follows when window-state-event reports
    // the change.
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

void add_content_under_window_buttons(GtkWindow* window, GtkWidget* content, WebKitUserContentManager* user_content) {
    // On this path no WindowButtons is made, so the page receives no room properties at all.
    if (!gtk_window_get_decorated(window) || server_side_decorations_forced(gtk_widget_get_display(GTK_WIDGET(window)))) {
        gtk_container_add(GTK_CONTAINER(window), content);
        return;
    }
    // An empty title bar that is never shown: client-side decorations
    // without a title bar, unlike an undecorated window, keep the resize
    // edges and the shadow.
    gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    // Comes before the buttons are built, so that the first width measured already counts the
    // margins.
    install_button_style();
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), content);
    auto* buttons = new WindowButtons(window, GTK_OVERLAY(overlay), user_content);
    // Ties the object's life to the overlay: it is deleted when the overlay is finalized, and
    // nothing else may delete it.
    g_object_set_data_full(G_OBJECT(overlay), "veltrane-window-buttons", buttons,
                           [](gpointer data) { delete static_cast<WindowButtons*>(data); });
    gtk_container_add(GTK_CONTAINER(window), overlay);
    // Shows the overlay alone. fill() has already decided which boxes are visible, and the
    // content's visibility stays with the caller.
    gtk_widget_show(overlay);
}

}  // namespace veltrane::desktop
