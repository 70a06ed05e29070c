// Remote control through WebKitWebDriver, for the end-to-end tests: the
// driver starts the application with --automation and drives its main page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "shell/context/app_config.hpp"

namespace veltrane::desktop {

void enable_automation(WebKitWebContext* context, const shell::AppConfig& config,
                       std::function<WebKitWebView*()> main_view);

}  // namespace veltrane::desktop
