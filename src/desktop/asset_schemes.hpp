// The two schemes that serve files to the page: the application's own
// embedded assets (the page's origin) and the asset scope below the data
// directory (background images).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/command_context.hpp"
#include "shell/context/app_context.hpp"

namespace veltrane::desktop {

inline constexpr std::string_view kAppScheme = "veltrane";
inline constexpr std::string_view kAppOrigin = "veltrane://localhost";
inline constexpr std::string_view kScopeScheme = "asset";

// Registers both schemes on `context`; `app` and `env` outlive it.
void register_asset_schemes(WebKitWebContext* context, const shell::AppContext& app, shell::CommandEnv& env);

}  // namespace veltrane::desktop
