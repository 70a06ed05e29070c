#include "desktop/navigation_policy.hpp"

#include <string>

#include "desktop/asset_schemes.hpp"

namespace veltrane::desktop {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

const char* request_uri(WebKitURIRequest* request) { return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr; }

NavigationScope scope_of(const char* uri) { return uri != nullptr ? navigation_scope(uri) : NavigationScope::nowhere; }

// A navigation action does not tell whether it is for the page or for one of
// its frames, so a web address passes here and the page's own load of it is
// refused when its response arrives, before anything of it is shown.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (scope_of(request_uri(webkit_navigation_action_get_request(action))) != NavigationScope::nowhere) {
                return FALSE;  // the default: go on
            }
            break;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            if (scope_of(request_uri(webkit_response_policy_decision_get_request(response))) ==
                NavigationScope::anywhere) {
                return FALSE;
            }
            break;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            break;
        default:
            return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

NavigationScope navigation_scope(std::string_view uri) {
    const std::string own_root = std::string(kAppOrigin) + "/";
    if (uri.starts_with(own_root) || uri == "about:blank" || uri == "about:srcdoc") return NavigationScope::anywhere;
    if (starts_with_ignoring_case(uri, "https://") || starts_with_ignoring_case(uri, "http://")) {
        return NavigationScope::frames_only;
    }
    return NavigationScope::nowhere;
}

void install_navigation_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

}  // namespace veltrane::desktop
