/*
 * Runs the page's own save function against a timer and goes on with whichever ends first. Each
 * side owns a heap-held shared pointer to the same PendingFlush, so a script answer that arrives
 * after the deadline still finds valid state, sees `done` and changes nothing.
 */
#include "desktop/page_flush.hpp"

#include <memory>
#include <utility>

namespace veltrane::desktop {

namespace {

constexpr const char* kFlushBody =
    "const flush = window.__VELTRANE_FLUSH__;\n"
    "if (typeof flush === \"function\") await flush();\n"
    "return true;";

// Shared by the script's answer and the deadline; whichever comes first runs `then`.
struct PendingFlush {
    std::function<void()> then;
    bool done = false;
    guint deadline = 0;

    void finish() {
        if (done) return;
        done = true;
        // Removing the source also deletes the timer's shared pointer; the caller's own one keeps
        // this object alive meanwhile.
        if (deadline != 0) g_source_remove(deadline);
        deadline = 0;
        // Moved to a local so that whatever `then` captured is released after the call, even while
        // a slow script still holds the state.
        auto next = std::move(then);
        next();
    }
};

using Shared = std::shared_ptr<PendingFlush>;

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Shared> pending(static_cast<Shared*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    g_clear_error(&error);  // a page that cannot answer is not waited for
    (*pending)->finish();
}

gboolean on_deadline(gpointer data) {
    auto& pending = *static_cast<Shared*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first to keep finish() from
    // removing it as well.
    pending->deadline = 0;
    pending->finish();
    return G_SOURCE_REMOVE;
}

}  // namespace

void flush_page_then(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void()> then) {
    auto pending = std::make_shared<PendingFlush>();
    pending->then = std::move(then);
    pending->deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()), on_deadline,
                                           new Shared(pending), [](gpointer data) { delete static_cast<Shared*>(data); });
    webkit_web_view_call_async_javascript_function(view, kFlushBody, -1, nullptr, nullptr, nullptr, nullptr, on_answer,
                                                   new Shared(pending));
}

}  // namespace veltrane::desktop
