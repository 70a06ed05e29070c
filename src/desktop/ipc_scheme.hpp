// The scheme that carries the page's command calls to the bridge, and the
// way back to the page for events and channel messages. Everything here runs
// on the main thread except reading a call's body, which is done on the
// blocking pool; answers from other threads come through the main-thread
// queue.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/tasks.hpp"
#include "desktop/app_windows.hpp"
#include "shell/bridge/ipc_bridge.hpp"

namespace veltrane::desktop {

inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcBaseUrl = "ipc://localhost/";

class IpcScheme {
public:
    IpcScheme(shell::IpcBridge& bridge, const AppWindows& windows, core::TaskRuntime& tasks,
              core::MainThreadQueue& main_queue, std::string invoke_key);

    void register_on(WebKitWebContext* context);
    const std::string& invoke_key() const { return invoke_key_; }

    // Hands a message to the page callback `handler` in `window`'s page.
    void deliver(const std::string& window, std::uint64_t handler, std::string_view message_json) const;

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void handle(WebKitURISchemeRequest* request);
    // Answers `request` from any thread, then lets it go; packed when large
    // unless the page asked for the answer as it is.
    std::function<void(shell::IpcResponse)> answer_later(WebKitURISchemeRequest* request,
                                                         bool asked_unpacked = false) const;

    shell::IpcBridge& bridge_;
    const AppWindows& windows_;
    core::TaskRuntime& tasks_;
    core::MainThreadQueue& main_queue_;
    std::string invoke_key_;
};

}  // namespace veltrane::desktop
