// Where the desktop wants the window buttons: GTK's `gtk-decoration-layout`
// setting, and whether the desktop draws the title bar itself.
#pragma once

#include <gdk/gdk.h>

#include <string_view>
#include <vector>

namespace veltrane::desktop {

enum class TitleButton { minimize, maximize, close };

struct DecorationLayout {
    std::vector<TitleButton> left;
    std::vector<TitleButton> right;

    bool operator==(const DecorationLayout&) const = default;
};

// Reads a layout such as "menu:minimize,maximize,close": the buttons before
// the colon stand at the left, those after it at the right (all at the left
// when there is no colon). Names other than the three window buttons (menu,
// icon, appmenu, spacer) are skipped, and each button stands once, where it
// is first named.
DecorationLayout parse_decoration_layout(std::string_view layout);

// True where the desktop insists on drawing the title bar itself: GTK_CSD=0,
// or a Wayland compositor that prefers server-side decorations. The window
// then keeps the desktop's title bar and buttons, and draws none over the page.
bool server_side_decorations_forced(GdkDisplay* display);

}  // namespace veltrane::desktop
