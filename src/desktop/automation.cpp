/*
 * Lets a WebDriver session drive the application's existing main view. Enabling it leaves a state
 * object with the context's signal handler; when a session starts, that handler reports the name
 * and version and connects the callback that answers the driver's request for a view.
 */
#include "desktop/automation.hpp"

#include <cstdio>

namespace veltrane::desktop {

namespace {

struct AutomationState {
    std::string name;
    std::string version;
    std::function<WebKitWebView*()> main_view;
};

WebKitWebView* hand_out_main_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<AutomationState*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* state = static_cast<AutomationState*>(data);
    unsigned major = 0, minor = 0, micro = 0;
    // A version of 1.4.2 gives 1, 4 and 2. Parts that are missing or not numeric keep their 0, so
    // 1.4 is reported as 1.4.0.
    std::sscanf(state->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state->name.c_str());
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_out_main_view), data);
}

}  // namespace

void enable_automation(WebKitWebContext* context, const shell::AppConfig& config,
                       std::function<WebKitWebView*()> main_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto* state = new AutomationState{config.product_name, config.version, std::move(main_view)};  // as long as the context
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), state);
}

}  // namespace veltrane::desktop
