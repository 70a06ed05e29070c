// The page's command calls as script messages answered with a reply, for the
// answers the page asks to have whole (a history page). A scheme answer
// reaches the page in pieces of a few kilobytes, each a message between the
// processes through fresh shared memory, mapped and unmapped on both sides;
// a reply crosses as one message. The message carries the invoke key, which
// only the top frame's bridge script holds, in place of the scheme's origin
// and key headers: a message without it is refused and nothing runs.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "core/tasks.hpp"
#include "shell/bridge/ipc_bridge.hpp"

namespace veltrane::desktop {

// The name under which the page posts its calls.
inline constexpr std::string_view kReplyHandler = "veltraneInvoke";

// The head of a reply: the status in three digits and the body's kind, "j"
// for JSON, "b" for raw bytes, "t" for plain text ("200j").
[[nodiscard]] std::string reply_head(const shell::IpcResponse& response);

class IpcReplies {
public:
    // `window_label` names the one window whose web view uses the content manager.
    IpcReplies(shell::IpcBridge& bridge, core::TaskRuntime& tasks, core::MainThreadQueue& main_queue,
               std::string invoke_key, std::string window_label);

    void register_on(WebKitUserContentManager* content);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(JSCValue* message, WebKitScriptMessageReply* reply);

    shell::IpcBridge& bridge_;
    core::TaskRuntime& tasks_;
    core::MainThreadQueue& main_queue_;
    std::string invoke_key_;
    std::string window_label_;
};

}  // namespace veltrane::desktop
