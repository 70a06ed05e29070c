/*
 * Turns the desktop's button layout text into ordered left and right lists, and tells whether the
 * desktop draws the title bar. Parsing reads the left side before the right into one shared
 * result, so a button named on both sides stays at the left.
 */
#include "desktop/decoration_layout.hpp"

#include <algorithm>
#include <optional>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace veltrane::desktop {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<TitleButton> button_named(std::string_view name) {
    if (name == "minimize") return TitleButton::minimize;
    if (name == "maximize") return TitleButton::maximize;
    if (name == "close") return TitleButton::close;
    return std::nullopt;
}

bool placed(const DecorationLayout& layout, TitleButton button) {
    return std::ranges::find(layout.left, button) != layout.left.end() ||
           std::ranges::find(layout.right, button) != layout.right.end();
}

void read_side(std::string_view names, DecorationLayout& layout, std::vector<TitleButton>& side) {
    while (true) {
        const auto comma = names.find(',');
        // Without a comma, npos takes the rest of the text. An empty name matches no button, so
        // empty text or a trailing comma needs no case of its own.
        const auto button = button_named(trimmed(names.substr(0, comma)));
        // The side is one of the layout's own two lists, so each push counts in the next check.
        if (button && !placed(layout, *button)) side.push_back(*button);
        if (comma == std::string_view::npos) return;
        names.remove_prefix(comma + 1);
    }
}

}  // namespace

DecorationLayout parse_decoration_layout(std::string_view layout) {
    DecorationLayout result;
    const auto colon = layout.find(':');
    read_side(layout.substr(0, colon), result, result.left);
    if (colon != std::string_view::npos) read_side(layout.substr(colon + 1), result, result.right);
    return result;
}

bool server_side_decorations_forced([[maybe_unused]] GdkDisplay* display) {
    // An unset variable is null, which g_strcmp0 accepts and finds unequal. This comes before the
    // display check, so it holds on X11 too.
    if (g_strcmp0(g_getenv("GTK_CSD"), "0") == 0) return true;
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) return gdk_wayland_display_prefers_ssd(display);
#endif
    return false;
}

}  // namespace veltrane::desktop
