// The web view's context menu offers editing only (cut, copy, paste, select
// all, spelling, input methods, emoji): never WebKit's items that navigate,
// reload, open windows, download or inspect.
#pragma once

#include <webkit2/webkit2.h>

namespace veltrane::desktop {

// Removes every item of `menu` that is not an editing item, and the
// separators left at either end or next to each other.
void keep_editing_items(WebKitContextMenu* menu);

// Shows the editing items, or no menu where there are none.
void install_context_menu(WebKitWebView* view);

}  // namespace veltrane::desktop
