/*
 * Cuts the context menu WebKit proposes down to its editing items just before it is shown. The
 * signal handler filters the menu in place and suppresses it when nothing is left.
 */
#include "desktop/context_menu.hpp"

#include <algorithm>
#include <array>

namespace veltrane::desktop {

namespace {

// An item whose action is not listed here is removed, which includes custom items and stock
// actions that WebKit may add later.
constexpr std::array kEditingActions = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,          WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,         WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,  WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,     WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,        WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
};

bool is_editing(WebKitContextMenuItem* item) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    return std::find(kEditingActions.begin(), kEditingActions.end(), action) != kEditingActions.end();
}

gboolean show_editing_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    keep_editing_items(menu);
    return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

}  // namespace

void keep_editing_items(WebKitContextMenu* menu) {
    bool after_item = false;  // a separator is kept only between two items
    // A removal moves the next item to position i, so i advances only past a kept item and the
    // count is read anew each time.
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item);
        // With Copy, separator, Reload, separator, Paste, the first separator clears after_item
        // and Reload leaves it so, hence the second separator goes too: Copy, separator, Paste
        // remain.
        if (separator ? !after_item : !is_editing(item)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        after_item = !separator;
        ++i;
    }
    // The loop keeps a separator before knowing whether an item follows, so Copy, separator,
    // Reload ends in one. A single removal is enough, as no two kept separators are adjacent.
    if (WebKitContextMenuItem* last = webkit_context_menu_last(menu);
        last != nullptr && webkit_context_menu_item_is_separator(last)) {
        webkit_context_menu_remove(menu, last);
    }
}

void install_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(show_editing_items), nullptr);
}

}  // namespace veltrane::desktop
