/*
 * Keeps the window's top frame on the application's page while letting framed web pages load.
 * Addresses are sorted into scopes, and three signal handlers on the view act on the scope: one
 * decides on navigations and responses, one brings the page back if something else was committed,
 * one deals with failed loads. They share one PageState, owned by the view. Since a navigation
 * action does not name its frame, web addresses pass that stage and are held out of the top frame
 * by a compiled content rule, with the response decision behind it.
 */
#include "desktop/navigation_policy.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "desktop/asset_schemes.hpp"

namespace veltrane::desktop {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // The length is compared first because a view need not end in a NUL, and the comparison must
    // not run past its end.
    return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

const char* request_uri(WebKitURIRequest* request) { return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr; }

// A missing address counts as `nowhere`, which the navigation decision refuses.
NavigationScope scope_of(const char* uri) { return uri != nullptr ? navigation_scope(uri) : NavigationScope::nowhere; }

// Web documents in the top frame are blocked where the load starts, in the
// web process: a navigation action does not say which frame it is for.
constexpr const char* kTopFrameRules =
    R"([{"trigger":{"url-filter":"^https?:","resource-type":["document"],"load-context":["top-frame"]},)"
    R"("action":{"type":"block"}}])";

struct PageState {
    std::string page_url;
    int shell_loads = 0;  // loads of the page the shell started and the policy has not seen yet
    bool showing_page = false;
};

void load_page(WebKitWebView* view, PageState& state) {
    // Counted before the load begins, so that the policy handler finds the count when it is asked
    // about this very load.
    ++state.shell_loads;
    webkit_web_view_load_uri(view, state.page_url.c_str());
}

bool may_load_page(WebKitNavigationAction* action, PageState& state) {
    // Each load by the shell pays for one pass. After the first load the count is back at 0, and a
    // link to the page's own address is then refused unless it is a reload.
    if (state.shell_loads > 0) {
        --state.shell_loads;
        return true;
    }
    // Only the page's own script can reload it; a frame of another origin can only navigate it.
    return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
}

// FALSE leaves the decision to WebKit's default, which lets ordinary loads go on. Cases that break
// out of the switch end in an explicit ignore and TRUE.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& state = *static_cast<PageState*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            switch (scope_of(request_uri(webkit_navigation_action_get_request(action)))) {
                case NavigationScope::app_page:
                    if (may_load_page(action, state)) return FALSE;  // the default: go on
                    break;
                case NavigationScope::inline_frame:
                // Allowed although the top frame might be meant, because frames with web content
                // need it; the content rule and the response case sort out the top frame.
                case NavigationScope::web_frame:
                    return FALSE;
                case NavigationScope::nowhere:
                    break;
            }
            break;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Frames and subresources are not judged here. For the top frame's own document only
            // the application's page passes, so even an inline document is refused.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            if (scope_of(request_uri(webkit_response_policy_decision_get_request(response))) ==
                NavigationScope::app_page) {
                return FALSE;
            }
            break;
        }
        // Requests for a new window are refused whatever their address.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            break;
        default:
            return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& state = *static_cast<PageState*>(data);
    // Only a commit changes which document is showing; the earlier and later stages of a load say
    // nothing about that.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    state.showing_page = scope_of(webkit_web_view_get_uri(view)) == NavigationScope::app_page;
    // If another document did get into the top frame, the page is loaded over it. That load is
    // counted like the first one, so the policy lets it through.
    if (!state.showing_page) load_page(view, state);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
    auto& state = *static_cast<PageState*>(data);
    // A refused or failed navigation leaves the page that was showing; the
    // page's own load failing is not retried.
    if (!state.showing_page && scope_of(failing_uri) != NavigationScope::app_page) load_page(view, state);
    return TRUE;  // never WebKit's error page
}

// Passed through the asynchronous save as a bare pointer; the callback takes ownership and frees
// it on success and failure alike.
struct FilterCompilation {
    WebKitUserContentManager* content;
    std::filesystem::path dir;
};

void on_filter_saved(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<FilterCompilation> compilation(static_cast<FilterCompilation*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter != nullptr) {
        // The content manager takes its own reference to the filter, so ours can go at once.
        webkit_user_content_manager_add_filter(compilation->content, filter);
        webkit_user_content_filter_unref(filter);
    } else {
        // The response policy still refuses such loads, only later.
        std::fprintf(stderr, "Cannot keep web pages out of the Veltrane window's top frame: %s\n", error->message);
        g_error_free(error);
    }
    // These two references, one taken for the compilation and one from creating the store, kept
    // both objects alive until now.
    g_object_unref(compilation->content);
    g_object_unref(store);
    std::error_code ignored;
    // Reached on failure too, so no directory stays behind; an error in removing it is ignored.
    std::filesystem::remove_all(compilation->dir, ignored);
}

// The rule is compiled into a private directory, removed again once the
// compiled rule is loaded: the web view keeps nothing on disk.
void block_web_pages_in_top_frame(WebKitUserContentManager* content) {
    gchar* dir = g_dir_make_tmp("veltrane-rules-XXXXXX", nullptr);
    // Without a temporary directory the rule is left out, and the response decision alone refuses
    // web documents in the top frame.
    if (dir == nullptr) return;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(dir);
    GBytes* rules = g_bytes_new_static(kTopFrameRules, std::char_traits<char>::length(kTopFrameRules));
    auto* compilation = new FilterCompilation{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)), dir};
    webkit_user_content_filter_store_save(store, "top-frame", rules, nullptr, on_filter_saved, compilation);
    g_bytes_unref(rules);
    g_free(dir);
}

}  // namespace

NavigationScope navigation_scope(std::string_view uri) {
    // The slash closes the origin: an address that merely goes on from it, such as the origin
    // followed by ".example/", does not match.
    const std::string own_root = std::string(kAppOrigin) + "/";
    if (uri.starts_with(own_root)) return NavigationScope::app_page;
    if (uri == "about:srcdoc") return NavigationScope::inline_frame;
    if (starts_with_ignoring_case(uri, "https://") || starts_with_ignoring_case(uri, "http://")) {
        return NavigationScope::web_frame;
    }
    return NavigationScope::nowhere;
}

void show_app_page(WebKitWebView* view, WebKitUserContentManager* content, std::string page_url) {
    block_web_pages_in_top_frame(content);
    auto* state = new PageState{std::move(page_url)};
    // The view deletes the state when it is itself finalized, so the pointer stays valid for the
    // handlers connected below.
    g_object_set_data_full(G_OBJECT(view), "veltrane-page-state", state,
                           [](gpointer data) { delete static_cast<PageState*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
    // Comes last: the handlers must be connected before the first load, or its decision would not
    // use up the count.
    load_page(view, *state);
}

}  // namespace veltrane::desktop
