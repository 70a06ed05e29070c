// The application's configuration as config/app.json gives it: identity, the
// one window, the security policy, the updater settings and the list of the
// shell's own commands the page may call. The build checks it and embeds it;
// nothing in the running application changes it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace veltrane::shell {

struct WindowConfig {
    std::string label;
    std::string url;  // an entry of the embedded assets, relative to the root
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool decorations = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool center = false;
    std::string title_bar_style;  // "visible" or "overlay"
    bool hidden_title = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // the bundle identifier; also names the data directory
    std::string description;
    WindowConfig window;
    std::vector<std::string> csp_directives;  // in order, each "name source..."
    std::vector<std::string> asset_scope;     // "$APPDATA/<dir>/**" patterns
    core::Json updater;                       // the update service settings, as given
    std::vector<std::string> allowed_windows;   // window-label patterns
    std::vector<std::string> allowed_commands;  // "plugin:<module>|<command>"

    // The content security policy as the document's header carries it.
    std::string content_security_policy() const;
};

// Reads and checks the configuration text. Errors name the offending key.
[[nodiscard]] std::expected<AppConfig, std::string> read_app_config(std::string_view text);

// The configuration embedded at build time (generated from config/app.json).
std::string_view embedded_app_config_text();

}  // namespace veltrane::shell
