// The window without a title bar of the desktop's: the page draws its own,
// and GTK's window buttons stand over its corners.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veltrane::desktop {

// Puts `content` into the window under an overlay that holds GTK's own
// window buttons (minimise, maximise or restore, close) at the top corners
// where the desktop's decoration layout places them, following that setting
// when it changes. The window uses client-side decorations with an empty
// title bar of ours, so it keeps its resize edges and shadow but draws no
// title bar. The page's title bar leaves the buttons room by the custom
// properties --window-buttons-left and --window-buttons-right (CSS pixels) of
// a user style sheet in `user_content`. Where the desktop forces its own
// title bar, the window keeps it and the overlay holds no buttons.
void add_content_under_window_buttons(GtkWindow* window, GtkWidget* content, WebKitUserContentManager* user_content);

// Maximises the window, or restores a maximised one; a window that cannot be
// resized stays as it is.
void toggle_maximized(GtkWindow* window);

}  // namespace veltrane::desktop
