// The application's windows by label, each with its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::desktop {

struct AppWindow {
    std::string label;
    GtkWindow* window;
    WebKitWebView* view;
};

class AppWindows {
public:
    void add(AppWindow window) { windows_.push_back(std::move(window)); }
    const AppWindow* by_label(std::string_view label) const;
    const AppWindow* by_view(const WebKitWebView* view) const;

private:
    std::vector<AppWindow> windows_;
};

}  // namespace veltrane::desktop
