#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace veltrane::desktop {

enum class NavigationScope {
    anywhere,     // the application's own origin, the blank and inline documents
    frames_only,  // web pages: inside a frame of the page (its security policy decides), never as the page
    nowhere,
};

// Where a navigation to `uri` may happen. The page itself never leaves the
// application's origin: links leave through `open_external_url`.
NavigationScope navigation_scope(std::string_view uri);

// Refuses every navigation of the page away from its origin, every frame
// navigation outside the web, and every new window.
void install_navigation_policy(WebKitWebView* view);

}  // namespace veltrane::desktop
