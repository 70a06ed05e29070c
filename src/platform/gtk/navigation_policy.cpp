/*
 * Decides where a WebKit view may navigate. The `decide-policy` handler checks a navigation's URI
 * against a short list, ignores what is not on it and leaves the rest to WebKit's default
 * handling.
 */
#include "platform/gtk/navigation_policy.hpp"

#include <string>

#include "platform/gtk/asset_schemes.hpp"

namespace veltrane::platform::gtk {

namespace {

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri != nullptr && is_navigation_allowed(uri)) return FALSE;  // the default: go on
            webkit_policy_decision_ignore(decision);
            // TRUE tells WebKit the decision is made, so its default handling does not run as
            // well.
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool is_navigation_allowed(std::string_view uri) {
    const std::string own_root = std::string(kAppOrigin) + "/";
    return uri.starts_with(own_root) || uri == "about:blank" || uri == "about:srcdoc";
}

void install_navigation_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

}  // namespace veltrane::platform::gtk
