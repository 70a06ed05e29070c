#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace veltrane::platform::gtk {

// Whether a frame of the page may go to `uri`: only the application's own
// origin and the blank and inline documents; links leave through
// `open_external_url`, never by navigation.
bool is_navigation_allowed(std::string_view uri);

// Refuses every navigation elsewhere and every new window.
void install_navigation_policy(WebKitWebView* view);

}  // namespace veltrane::platform::gtk
