/*
 * Adds a watch script to the page and prints the monotonic clock when that script posts its
 * message. The clock is read in the message handler, so the figure includes the message's way from
 * the page to this process.
 */
#include "desktop/first_render.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace veltrane::desktop {

namespace {

// After the page's root element has content (or at once for a page without
// one), two animation frames: the first frame with that content is on screen.
constexpr const char* kWatchScript = R"js((() => {
  const report = () => requestAnimationFrame(() => requestAnimationFrame(
      () => window.webkit.messageHandlers.veltraneFirstRender.postMessage("")));
  const root = document.getElementById("root");
  if (!root || root.childElementCount > 0) { report(); return; }
  new MutationObserver((_, observer) => {
    if (root.childElementCount > 0) { observer.disconnect(); report(); }
  }).observe(root, { childList: true });
})();
)js";

void on_rendered(WebKitUserContentManager* content, gpointer /* the message */, gpointer) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before they are multiplied: 12 s and 345 ns print as 12000000345.
    std::fprintf(stderr, "first-render %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
    std::fflush(stderr);
    // The script runs again on every load of the page; with the handler gone after the first
    // message, later loads print nothing.
    g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(on_rendered), nullptr);
}

}  // namespace

void report_first_render_if_asked(WebKitUserContentManager* content) {
    if (std::getenv("VELTRANE_REPORT_FIRST_RENDER") == nullptr) return;
    // Connected before the name is registered, so that no message can come in unheard.
    g_signal_connect(content, "script-message-received::veltraneFirstRender", G_CALLBACK(on_rendered), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "veltraneFirstRender");
    WebKitUserScript* script = webkit_user_script_new(kWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace veltrane::desktop
