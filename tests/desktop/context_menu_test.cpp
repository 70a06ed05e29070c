// The web view's context menu keeps editing items only: nothing that
// navigates, reloads, opens a window, downloads or inspects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/context_menu.hpp"

namespace veltrane::desktop {
namespace {

// Stands for a separator in the lists below. menu_of turns it into a real separator and actions_of
// turns it back, so whole menus can be compared as plain vectors.
constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// The caller owns the returned menu and has to unref it.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (const auto action : actions) {
        // New items have a floating reference that the menu takes over, so there is nothing to
        // release here.
        webkit_context_menu_append(menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                                              : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    // The list and its items still belong to the menu: they are not freed here, and the menu must
    // outlive this loop.
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        // Separators are asked about first, so that they map to kSeparator whatever stock action
        // they would report.
        actions.push_back(webkit_context_menu_item_is_separator(entry) ? kSeparator
                                                                         : webkit_context_menu_item_get_stock_action(entry));
    }
    return actions;
}

// Builds a menu from each offered list, filters it and reads back what is left. An empty kept list
// means that the menu loses all its items, separators included.
TEST(ContextMenu, KeepsEditingItemsOnly) {
    struct Case {
        std::string name;
        std::vector<WebKitContextMenuAction> offered;
        std::vector<WebKitContextMenuAction> kept;
    };
    // Separators must end up between two kept items. In the last case the leading and trailing
    // ones go, and the two around the removed link shrink to one, which leaves copy, separator,
    // emoji. In the text field case the separator before the inspect item goes along with it.
    // Copying a link's address is not counted as editing and is dropped too.
    const Case cases[] = {
        {"a link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         {}},
        {"the page",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {}},
        {"an image in a frame",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW},
         {}},
        {"selected text in a text field",
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
        {"separators left alone",
         {kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI}},
    };
    for (const auto& c : cases) {
        WebKitContextMenu* menu = menu_of(c.offered);
        // Changes the menu in place, so the same pointer is read again afterwards.
        keep_editing_items(menu);
        // A failed EXPECT lets the loop go on, so the menu is still released and the remaining
        // cases still run.
        EXPECT_EQ(actions_of(menu), c.kept) << c.name;
        g_object_unref(menu);
    }
}

}  // namespace
}  // namespace veltrane::desktop
