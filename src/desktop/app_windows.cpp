/*
 * Both lookups scan the windows in the order they were added and return the first match, as a
 * pointer that a later add may invalidate.
 */
#include "desktop/app_windows.hpp"

namespace veltrane::desktop {

const AppWindow* AppWindows::by_label(std::string_view label) const {
    for (const auto& window : windows_) {
        if (window.label == label) return &window;
    }
    return nullptr;
}

const AppWindow* AppWindows::by_view(const WebKitWebView* view) const {
    for (const auto& window : windows_) {
        if (window.view == view) return &window;
    }
    return nullptr;
}

}  // namespace veltrane::desktop
