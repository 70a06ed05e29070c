// The window of the configuration with its web view on the embedded page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "desktop/app_windows.hpp"
#include "shell/context/app_config.hpp"

namespace veltrane::desktop {

struct WindowSetup {
    WebKitWebContext* web_context;
    WebKitUserContentManager* content;  // holds the top frame's bridge script and content rules
    bool controlled_by_automation;
};

// Creates the window, loads the page and shows it as configured. Closing the
// window `main` only hides it.
AppWindow create_main_window(GtkApplication* app, const shell::WindowConfig& config, const WindowSetup& setup);

// Gives every window the application's icon (the desktop's launcher uses
// the installed icon theme's).
void use_app_icon_for_windows();

// Shows the window again and gives it the focus.
void present_window(const AppWindow& window);

}  // namespace veltrane::desktop
