/*
 * Answers the page's requests on two custom URI schemes, one from the assets held in the
 * application context, the other from files below the data directory. Registration gives both
 * handlers the same state object, and WebKit passes it back with each request. Every path through
 * a handler finishes its request exactly once, with an error status and a plain text body or with
 * the content.
 */
#include "desktop/asset_schemes.hpp"

#include <gio/gunixinputstream.h>

#include "desktop/scheme_response.hpp"
#include "shell/context/asset_scope.hpp"
#include "shell/context/content_types.hpp"

namespace veltrane::desktop {

namespace {

struct SchemeState {
    const shell::AppContext* app;
    shell::CommandEnv* env;
};

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

void serve_app_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto* state = static_cast<const SchemeState*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const shell::AssetEntry* entry = path != nullptr ? state->app->assets.find(path) : nullptr;
    if (entry == nullptr) {
        finish_scheme_request(request, 404, kPlainText, "Not found");
        return;
    }
    auto content = state->app->assets.read(*entry);
    if (!content) {
        finish_scheme_request(request, 500, kPlainText, content.error());
        return;
    }
    HeaderList headers;
    // A policy header governs the document it arrives with, so only the window's own page carries
    // it.
    if (entry->path == state->app->window_asset_path) {
        headers.emplace_back("Content-Security-Policy", state->app->config.content_security_policy());
    }
    finish_scheme_request(request, 200, entry->content_type, std::move(*content), headers);
}

void serve_scoped_file(WebKitURISchemeRequest* request, gpointer data) {
    const auto* state = static_cast<const SchemeState*>(data);
    auto data_dir = state->env->resolve_app_data_dir();
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // The path arrives percent-encoded: /a%20b.png becomes /a b.png, and the scope check below
    // sees the decoded form. A malformed escape such as %zz or an encoded zero byte yields null,
    // which ends in the 403.
    char* path = raw_path != nullptr ? g_uri_unescape_string(raw_path, nullptr) : nullptr;
    if (!data_dir || path == nullptr) {
        g_free(path);
        finish_scheme_request(request, 403, kPlainText, "This file is outside the asset scope.");
        return;
    }
    auto file = shell::open_in_asset_scope(state->app->config.asset_scope, *data_dir, path);
    const std::string_view content_type = shell::content_type_for_path(path);
    g_free(path);
    if (!file) {
        finish_scheme_request(request, file.error().status, kPlainText, file.error().text);
        return;
    }
    // TRUE makes the stream close the descriptor, so release() gives up the file's own hold on it;
    // otherwise it would be closed twice.
    GInputStream* stream = g_unix_input_stream_new(file->fd.release(), TRUE);
    finish_scheme_request_with_stream(request, stream, file->size, content_type);
    g_object_unref(stream);
}

}  // namespace

void register_asset_schemes(WebKitWebContext* context, const shell::AppContext& app, shell::CommandEnv& env) {
    auto* state = new SchemeState{&app, &env};  // lives as long as the web context
    webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_app_asset, state, nullptr);
    // Both registrations share one state, so neither passes a destroy notifier: two of them would
    // free it twice.
    webkit_web_context_register_uri_scheme(context, std::string(kScopeScheme).c_str(), serve_scoped_file, state,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScopeScheme).c_str());
    // The page's origin is the application scheme, so a scripted fetch of a scope file is
    // cross-origin, which WebKit refuses for a scheme that is not CORS-enabled.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScopeScheme).c_str());
}

}  // namespace veltrane::desktop
