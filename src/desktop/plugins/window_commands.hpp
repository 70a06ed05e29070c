// The window module of the shell's service commands: the theme, the title
// bar's drag and maximise, and the cheap read-only queries.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/app_windows.hpp"
#include "desktop/plugins/plugin_answer.hpp"

namespace veltrane::desktop {

class WindowCommands {
public:
    WindowCommands();
    // Absent when `command` is not built on this platform.
    std::optional<PluginAnswer> call(const AppWindow& window, std::string_view command, const core::Json& args);

private:
    [[nodiscard]] PluginAnswer set_theme(const core::Json& args);
    bool dark_theme() const;

    bool initial_prefer_dark_ = false;
};

}  // namespace veltrane::desktop
