// The scheme that carries the page's command calls to the bridge, and the
// way back to the page for events and channel messages. Everything here runs
// on the main thread except reading a call's body, which is done on the
// blocking pool; answers from other threads come through the main-thread
// queue.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/tasks.hpp"
#include "desktop/app_windows.hpp"
#include "desktop/page_script.hpp"
#include "shell/bridge/ipc_bridge.hpp"

namespace veltrane::desktop {

inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcBaseUrl = "ipc://localhost/";
// How long messages for a page are gathered before they go to it as one call:
// about a frame, which the page waits for to draw them anyway. Each call
// costs both processes a function made and called, its argument copied
// across and its answer sent back; with 4 ms a 500-line-a-second stream made
// enough calls for that to cost the web process a tenth more time.
inline constexpr std::chrono::milliseconds kDeliveryGathering{16};

class IpcScheme {
public:
    IpcScheme(shell::IpcBridge& bridge, const AppWindows& windows, core::TaskRuntime& tasks,
              core::MainThreadQueue& main_queue, std::string invoke_key);
    ~IpcScheme();
    IpcScheme(const IpcScheme&) = delete;
    IpcScheme& operator=(const IpcScheme&) = delete;

    void register_on(WebKitWebContext* context);
    const std::string& invoke_key() const { return invoke_key_; }

    // Hands a message to the page callback `handler` in `window`'s page. The
    // messages for a page that come within a few milliseconds reach it as one
    // call, in the order they came.
    void deliver(const std::string& window, std::uint64_t handler, std::string message_json);
    // A page that starts over gets none of the messages meant for the old one:
    // its callbacks' ids start over too.
    void forget_window(const std::string& window);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void handle(WebKitURISchemeRequest* request);
    // Answers `request` from any thread, then lets it go; packed when large
    // unless the page asked for the answer as it is.
    std::function<void(shell::IpcResponse)> answer_later(WebKitURISchemeRequest* request,
                                                         bool asked_unpacked = false) const;
    static gboolean on_gathered(gpointer self);
    void send_gathered();

    shell::IpcBridge& bridge_;
    const AppWindows& windows_;
    core::TaskRuntime& tasks_;
    core::MainThreadQueue& main_queue_;
    std::string invoke_key_;
    std::map<std::string, std::vector<PageDelivery>> gathered_;  // by window label, in the order they came
    guint send_source_ = 0;
};

}  // namespace veltrane::desktop
