// The application's page stays in its window: it is the only document the
// top frame shows. Web pages may appear in the page's frames (its security
// policy allows them), never as the page itself; links leave through
// `open_external_url`.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace veltrane::desktop {

enum class NavigationScope {
    app_page,      // the application's own origin: the top frame, when the shell or the page itself loads it
    inline_frame,  // a frame's inline content (about:srcdoc)
    web_frame,     // web pages: inside a frame of the page, never as the page
    nowhere,       // anything else, about:blank included (a new frame is blank without navigating)
};

NavigationScope navigation_scope(std::string_view uri);

// Loads the application's page at `page_url` into `view` and keeps it there:
//   - a navigation to the page's origin is followed only when the shell
//     started it or the page reloads itself, so no frame can reload the page;
//   - the top frame never loads a web page: a content rule stops such a load
//     before its request is sent, and its response is refused should it come;
//   - a failed load never shows WebKit's error page; should the top frame
//     have lost the page, the page is loaded again.
void show_app_page(WebKitWebView* view, WebKitUserContentManager* content, std::string page_url);

}  // namespace veltrane::desktop
