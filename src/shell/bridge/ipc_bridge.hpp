// The native end of the page's command calls. The window application turns
// each request of the IPC scheme into an IpcRequestHead and a body; the bridge
// refuses calls from anything but the application's own page in the top-level
// frame, routes the shell's own service commands ("plugin:<module>|<command>")
// through their allowed list, hands every other name to the command table,
// and turns each answer into an HTTP-like response.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/command_call.hpp"
#include "shell/context/app_config.hpp"

namespace veltrane::shell {

struct IpcRequestHead {
    std::string method;
    std::string path;                        // percent-encoded: "/load_state"
    std::optional<std::string> origin;       // the Origin header
    std::optional<std::string> invoke_key;   // the key only the top frame's script holds
    std::string content_type;
    std::optional<std::string> window_label; // absent: a web view without a window
};

struct IpcResponse {
    int status;
    std::string content_type;
    std::string body;
};

inline constexpr std::string_view kInvokeKeyHeader = "Veltrane-Invoke-Key";

// The refusal of a request that did not come from the application's own
// page in its top-level frame (403), or that is not a POST (405); nothing
// else has happened when it is returned.
std::optional<IpcResponse> refuse_foreign_request(const IpcRequestHead& head, std::string_view app_origin,
                                                  std::string_view invoke_key);

// One of the shell's own service commands, for the platform to carry out.
struct PluginCall {
    std::string name;  // the full name, "plugin:window|set_theme"
    std::string module;
    std::string command;
    core::Json args;
    std::string window;
};

class PluginHost {
public:
    virtual ~PluginHost() = default;
    // Answers through `responder` (now or later, on the main thread) and
    // returns true, or returns false when this platform does not build it.
    virtual bool call(const PluginCall& call, const Responder& responder) = 0;
};

// An accepted request (see refuse_foreign_request) read as a call.
struct IpcCall {
    std::string name;
    Payload payload;
    std::optional<std::string> window_label;
};

// Reads the command's name from the request's path and its payload from the
// body: raw bytes for "application/octet-stream", else parsed JSON. Touches
// no shared state, so the platform runs it off the main thread: a large
// payload takes long to parse and must not hold up other calls. A request
// that names no command, or whose JSON does not parse, gets the returned
// response as its answer.
[[nodiscard]] std::expected<IpcCall, IpcResponse> read_ipc_call(const IpcRequestHead& head, std::string body);

class IpcBridge {
public:
    using Dispatch = std::function<void(CommandCall)>;  // the command table, answering unknown names

    IpcBridge(const AppConfig& config, EventHub& events, PluginHost& plugins, Dispatch dispatch);

    // Hands a call to its command, on the main thread. `respond` is called
    // exactly once, possibly later and from another thread.
    void route(IpcCall call, std::function<void(IpcResponse)> respond);

    bool is_allowed(std::string_view plugin_command, std::string_view window) const;

private:
    void call_plugin(const std::string& name, const core::Json& args, const std::string& window,
                     const Responder& responder);

    const AppConfig& config_;
    EventHub& events_;
    PluginHost& plugins_;
    Dispatch dispatch_;
};

IpcResponse ipc_response_for(const Reply& reply);

}  // namespace veltrane::shell
